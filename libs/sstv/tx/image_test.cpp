/*
 * Checks the tone given to a pixel value, the rounded RGB to YCbCr conversion and the one-row
 * cache built on it. Expected values are worked by hand, with fractions on both sides of a half so
 * that truncating would show.
 */
#include "sstv/tx/image.hpp"

#include <gtest/gtest.h>

#include "base/invariant.hpp"

namespace tessaron::sstv {
namespace {

// 800 ÷ 255 Hz a level, as other encoders send: white is 2,300 Hz.
TEST(PixelFrequency, SpansTheScanBand) {
    EXPECT_EQ(pixel_frequency_hz(0, false), 1500u);
    EXPECT_EQ(pixel_frequency_hz(128, false), 1902u);  // 1,901.57
    EXPECT_EQ(pixel_frequency_hz(255, false), 2300u);
    EXPECT_EQ(pixel_frequency_hz(1, false), 1503u);    // 1,503.14
    EXPECT_EQ(pixel_frequency_hz(127, false), 1898u);  // 1,898.43
    EXPECT_EQ(pixel_frequency_hz(0, true), 2044u);
    EXPECT_EQ(pixel_frequency_hz(255, true), 2299u);
}

TEST(YcbcrFromRgb, RoundsEachSum) {
    struct Case {
        Rgb rgb;
        Ycc ycc;
    };
    const Case cases[] = {
        {{255, 255, 255}, {235, 128, 128}},  // 234.986…, 128.0, 127.999…: white is full white
        {{0, 0, 0}, {16, 128, 128}},        {{255, 0, 0}, {81, 240, 90}},       {{0, 255, 0}, {145, 34, 54}},
        {{0, 0, 255}, {41, 110, 240}},      {{128, 128, 128}, {126, 128, 128}},  // 125.92…
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ycbcr_from_rgb(c.rgb), c.ycc)
            << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
    }
}

TEST(YccRowCache, ConvertsTheRowAskedForAndRefusesOutsideCoordinates) {
    RgbPicture picture = RgbPicture::black(3, 2);
    // `at` takes the column first, while the cache's `pixel` takes the row first: this is the last
    // pixel of row 1.
    picture.at(2, 1) = {255, 255, 255};
    YccRowCache cache;
    EXPECT_EQ(cache.pixel(picture, 0, 2), (Ycc{16, 128, 128}));
    // The same column in another row must replace the cached conversion, or black would come back.
    EXPECT_EQ(cache.pixel(picture, 1, 2), (Ycc{235, 128, 128}));
    EXPECT_EQ(cache.pixel(picture, 1, 0), (Ycc{16, 128, 128}));
    // Row 2 and column 3 equal the height and width, the first values out of range.
    EXPECT_THROW(cache.pixel(picture, 2, 0), base::InvariantViolation);
    EXPECT_THROW(cache.pixel(picture, 0, 3), base::InvariantViolation);
    // Caught by hand because EXPECT_THROW checks the type but not the message.
    try {
        cache.pixel(picture, 5, 5);
        ADD_FAILURE() << "no invariant violation";
    } catch (const base::InvariantViolation& violation) {
        EXPECT_STREQ(violation.what(), "validated image coordinates");
    }
}

}  // namespace
}  // namespace tessaron::sstv
