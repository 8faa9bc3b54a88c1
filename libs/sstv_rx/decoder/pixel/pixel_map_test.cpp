/*
 * Checks frequency-to-level and colour-difference-to-RGB conversion against fixed values, many at
 * rounding and clamping edges, and runs the standard mapping as a round trip from the encoder's
 * frequencies.
 */
#include "sstv_rx/decoder/pixel/pixel_map.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "sstv/tx/image.hpp"

namespace tessaron::rx {
namespace {

TEST(PixelLevel, StandardMapping) {
    struct Case {
        double hz;
        std::uint8_t level;
    };
    // Rounding happens twice: 2298.5 becomes 2299 Hz, then (799 × 255 + 400) ÷ 800 gives 255,
    // while 2298 gives 254. NaN fails the `<= 0` test, so its 0 depends on the saturating
    // conversion.
    for (const Case& c :
         {Case{0.0, 0}, Case{-20.0, 0}, Case{1200.0, 0}, Case{1500.0, 0}, Case{1500.4, 0}, Case{1501.0, 0},
          Case{1502.0, 1}, Case{1900.0, 128}, Case{2298.0, 254}, Case{2299.0, 255}, Case{2298.5, 255},
          Case{2300.0, 255}, Case{4000.0, 255}, Case{std::numeric_limits<double>::quiet_NaN(), 0}}) {
        EXPECT_EQ(pixel_level(c.hz, false), c.level) << c.hz;
    }
    // Every level comes back, from our encoder's whole hertz and from the exact 1,500 + v × 800 ÷ 255.
    for (unsigned v = 0; v < 256; ++v) {
        // A level spans about 3.14 Hz, so rounding to whole hertz, at most 0.5 Hz off, cannot
        // reach a neighbouring level.
        EXPECT_EQ(pixel_level(sstv::pixel_frequency_hz(static_cast<std::uint8_t>(v), false), false), v);
        EXPECT_EQ(pixel_level(1500.0 + v * 800.0 / 255.0, false), v);
    }
}

TEST(PixelLevel, NarrowMapping) {
    // 56 Hz above 2,044 at one level per hertz.
    EXPECT_EQ(pixel_level(2100.0, true), 56);
    EXPECT_EQ(pixel_level(2044.0, true), 0);
    EXPECT_EQ(pixel_level(2299.0, true), 255);
    EXPECT_EQ(pixel_level(1900.0, true), 0);
}

TEST(YcbcrToRgb, BlackWhiteAndGrey) {
    EXPECT_EQ(ycbcr_to_rgb(16, 128, 128), (sstv::Rgb{0, 0, 0}));
    EXPECT_EQ(ycbcr_to_rgb(235, 128, 128), (sstv::Rgb{255, 255, 255}));
    EXPECT_EQ(ycbcr_to_rgb(128, 128, 128), (sstv::Rgb{130, 130, 130}));  // 130.42
}

TEST(YcbcrToRgb, DifferencesMoveTheirComponentsAndClamp) {
    const sstv::Rgb reddish = ycbcr_to_rgb(128, 200, 128);
    EXPECT_EQ(reddish[0], 245);  // 130.42 + 114.92
    EXPECT_EQ(reddish[1], 72);   // 130.42 − 58.54 = 71.88, rounded
    EXPECT_EQ(reddish[2], 130);
    // Green takes both differences: −18.63 + 104.07 − 49.76 = 35.68, rounded to 36.
    EXPECT_EQ(ycbcr_to_rgb(0, 0, 255), (sstv::Rgb{0, 36, 238}));      // R −222.9 clamps to 0
    EXPECT_EQ(ycbcr_to_rgb(255, 255, 0), (sstv::Rgb{255, 225, 20}));  // R 481.0 clamps to 255
}

}  // namespace
}  // namespace tessaron::rx
