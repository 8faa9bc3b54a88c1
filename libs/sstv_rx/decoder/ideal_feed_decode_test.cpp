// Whole pictures sent through an ideal demodulated feed and decoded with the clock placed from the
// picture start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/decoder/testing/decode_driver.hpp"
#include "sstv_rx/decoder/testing/picture_tones.hpp"
#include "sstv_rx/decoder/testing/test_pictures.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint32_t RATE = 48000;

std::vector<sstv::SstvMode> raster_modes() {
    std::vector<sstv::SstvMode> modes;
    for (std::size_t i = 0; i < sstv::MODE_COUNT; ++i) {
        if (sstv::RASTER_MODES.contains(static_cast<sstv::SstvMode>(i))) {
            modes.push_back(static_cast<sstv::SstvMode>(i));
        }
    }
    return modes;
}

sstv::RgbPicture decode(const sstv::RgbPicture& sent, sstv::SstvMode mode,
                        const testing::FeedOptions& options = {}) {
    const std::vector<testing::FeedTone> tones = testing::picture_tones(sent, mode);
    testing::IdealFeed feed(tones, RATE, options);
    RxDecoder decoder = *RxDecoder::create(mode, RATE, true, false);
    decoder.set_scan_edge_guard_ps(0);  // the ideal feed steps exactly at the tone edges
    testing::DecodeDriver driver(feed);
    const auto result = driver.run(decoder);
    EXPECT_TRUE(result) << debug_string(result.error());
    EXPECT_EQ(decoder.state(), DecoderState::complete()) << to_string(mode);
    EXPECT_EQ(decoder.rows_counted(), sstv::mode_spec(mode).lines);
    return decoder.picture();
}

// The largest difference of any component, from row `first_row` on.
int largest_difference(const sstv::RgbPicture& a, const sstv::RgbPicture& b, std::size_t first_row = 0) {
    int largest = 0;
    for (std::size_t y = first_row; y < a.height; ++y) {
        for (std::size_t x = 0; x < a.width; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                largest = std::max(largest, std::abs(int{a.at(x, y)[c]} - int{b.at(x, y)[c]}));
            }
        }
    }
    return largest;
}

TEST(IdealFeedDecode, EveryModeComesBackFromAPerfectFeed) {
    for (sstv::SstvMode mode : raster_modes()) {
        SCOPED_TRACE(to_string(mode));
        if (sstv::mode_spec(mode).layout == sstv::ColorLayout::Gbr) {
            const sstv::RgbPicture sent = testing::noise_picture(mode);
            EXPECT_EQ(decode(sent, mode), sent);
            continue;
        }
        // Colour-difference modes lose a little to the two conversions. Robot 36's first line
        // has no B−Y line before it, so it is grey in that difference.
        const sstv::RgbPicture sent = testing::column_colour_picture(mode);
        const std::size_t first_row =
            sstv::mode_spec(mode).layout == sstv::ColorLayout::AlternatingChroma ? 1 : 0;
        EXPECT_LE(largest_difference(decode(sent, mode), sent, first_row), 4);
    }
}

TEST(IdealFeedDecode, NoiseAndJitterCostLittle) {
    // 10 Hz of noise on every sample and tone edges moved by up to 20 µs.
    const sstv::RgbPicture sent = testing::noise_picture(sstv::SstvMode::Martin1);
    const sstv::RgbPicture received = decode(sent, sstv::SstvMode::Martin1, {0.0, 20'000'000, 10.0});
    long total = 0;
    for (std::size_t i = 0; i < sent.pixels.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            total += std::abs(int{sent.pixels[i][c]} - int{received.pixels[i][c]});
        }
    }
    EXPECT_LT(static_cast<double>(total) / static_cast<double>(sent.pixels.size() * 3), 2.0);
}

}  // namespace
}  // namespace tessaron::rx
