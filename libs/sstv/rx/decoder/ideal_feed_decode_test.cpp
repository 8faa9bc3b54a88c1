// Whole pictures sent through an ideal demodulated feed and decoded with the clock placed from the
// picture start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sstv/rx/decoder/rx_decoder.hpp"
#include "sstv/rx/testing/decode_driver.hpp"
#include "sstv/rx/testing/picture_tones.hpp"
#include "sstv/rx/testing/test_pictures.hpp"

namespace tessaron::sstv {
namespace {

constexpr std::uint32_t RATE = 48000;

std::vector<SstvMode> raster_modes() {
    std::vector<SstvMode> modes;
    for (std::size_t i = 0; i < MODE_COUNT; ++i) {
        if (RASTER_MODES.contains(static_cast<SstvMode>(i))) {
            modes.push_back(static_cast<SstvMode>(i));
        }
    }
    return modes;
}

RgbPicture decode(const RgbPicture& sent, SstvMode mode, const testing::FeedOptions& options = {}) {
    const std::vector<testing::FeedTone> tones = testing::picture_tones(sent, mode);
    testing::IdealFeed feed(tones, RATE, options);
    RxDecoder decoder = *RxDecoder::create(mode, RATE, true, false);
    decoder.set_scan_edge_guard_ps(0);  // the ideal feed steps exactly at the tone edges
    testing::DecodeDriver driver(feed);
    const auto result = driver.run(decoder);
    EXPECT_TRUE(result) << debug_string(result.error());
    EXPECT_EQ(decoder.state(), DecoderState::complete()) << to_string(mode);
    EXPECT_EQ(decoder.rows_counted(), mode_spec(mode).lines);
    return decoder.picture();
}

// The largest difference of any component, from row `first_row` on.
int largest_difference(const RgbPicture& a, const RgbPicture& b, std::size_t first_row = 0) {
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
    for (SstvMode mode : raster_modes()) {
        SCOPED_TRACE(to_string(mode));
        if (mode_spec(mode).layout == ColorLayout::Gbr) {
            const RgbPicture sent = testing::noise_picture(mode);
            EXPECT_EQ(decode(sent, mode), sent);
            continue;
        }
        // Colour-difference modes lose a little to the two conversions. Robot 36's first line
        // has no B−Y line before it, so it is grey in that difference.
        const RgbPicture sent = testing::column_colour_picture(mode);
        const std::size_t first_row = mode_spec(mode).layout == ColorLayout::AlternatingChroma ? 1 : 0;
        EXPECT_LE(largest_difference(decode(sent, mode), sent, first_row), 4);
    }
}

TEST(IdealFeedDecode, NoiseAndJitterCostLittle) {
    // 10 Hz of noise on every sample and tone edges moved by up to 20 µs.
    const RgbPicture sent = testing::noise_picture(SstvMode::Martin1);
    const RgbPicture received = decode(sent, SstvMode::Martin1, {0.0, 20'000'000, 10.0});
    long total = 0;
    for (std::size_t i = 0; i < sent.pixels.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            total += std::abs(int{sent.pixels[i][c]} - int{received.pixels[i][c]});
        }
    }
    EXPECT_LT(static_cast<double>(total) / static_cast<double>(sent.pixels.size() * 3), 2.0);
}

}  // namespace
}  // namespace tessaron::sstv
