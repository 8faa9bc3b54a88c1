// The picture a ham watches grow: on a clean signal the live picture, decoded line by line with
// slant correction off, is already the picture the rebuild would make of it, also where dark
// picture content beside the sync pulses moves them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv/tx/testing/transmit_pictures.hpp"
#include "sstv_rx/testing/picture_quality.hpp"
#include "sstv_rx/testing/receive_chain.hpp"

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

// The scene, with fine detail over its middle rows and a third of them ending in black: the end
// of a line beside the next sync pulse then lies close to the pulse's tone.
sstv::RgbPicture detailed_scene(SstvMode mode) {
    const sstv::RgbPicture smooth = test::scene(mode);
    return sstv::test::picture_for(mode, [&](std::size_t x, std::size_t y) {
        const sstv::Rgb base = smooth.at(x, y);
        if (y < smooth.height / 3 || y >= 2 * smooth.height / 3) {
            return base;
        }
        if (x >= smooth.width - smooth.width / 8 && (y / 8) % 3 == 0) {
            return sstv::Rgb{0, 0, 0};
        }
        const auto level = static_cast<std::uint8_t>((x / 2 + y) % 2 == 0 ? 70 : 185);
        return sstv::Rgb{level, static_cast<std::uint8_t>(255 - level), base[2]};
    });
}

sstv::RgbPicture received(const std::vector<float>& audio, std::uint32_t rate, bool slant) {
    test::ReceiveChain chain(*ReceiveFrontEnd::create(rate), slant);
    const auto fed = chain.feed_all(audio);
    EXPECT_TRUE(fed.has_value()) << fed.error();
    EXPECT_TRUE(chain.decoder().has_value());
    if (slant) {
        EXPECT_TRUE(chain.refined() && chain.refined()->has_value()) << "no rebuild";
    }
    return chain.decoder() ? chain.decoder()->picture() : sstv::RgbPicture{};
}

TEST(LivePicture, OnACleanSignalIsWithinADecibelOfTheRebuiltOne) {
    for (const SstvMode mode : {SstvMode::Martin1, SstvMode::Scottie2}) {
        for (const std::uint32_t rate : {48000U, 11025U}) {
            SCOPED_TRACE(testing::Message() << sstv::mode_spec(mode).name << " at " << rate << " Hz");
            const sstv::RgbPicture sent = detailed_scene(mode);
            std::vector<float> audio = sstv::test::transmission_audio(mode, sent, rate);
            audio.resize(audio.size() + 3 * rate);  // the tail the rebuild waits for
            const test::Region inner{2, 4, 1};
            const double live = test::psnr(sent, received(audio, rate, false), inner);
            const double rebuilt = test::psnr(sent, received(audio, rate, true), inner);
            EXPECT_GT(live, rebuilt - 1.0) << "live " << live << " dB, rebuilt " << rebuilt << " dB";
        }
    }
}

}  // namespace
}  // namespace tessaron::rx
