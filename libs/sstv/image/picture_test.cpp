/*
 * Tests for building pictures: the black fill, the order in which from_pixels reports errors, and
 * row-major pixel access. Several inputs break more than one rule at once, so the expected error
 * kind shows which check ran first.
 */
#include "sstv/image/picture.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessaron::sstv {
namespace {

TEST(RgbPicture, BlackPictureHasEveryPixelZero) {
    const RgbPicture picture = RgbPicture::black(320, 256);
    EXPECT_EQ(picture.pixels.size(), 81920U);
    for (const Rgb& pixel : picture.pixels) {
        ASSERT_EQ(pixel, (Rgb{0, 0, 0}));
    }
}

TEST(RgbPicture, FromPixelsChecksInOrder) {
    constexpr std::size_t huge = std::numeric_limits<std::size_t>::max();
    // A zero side wins over a wrong count; an overflowing size wins over a wrong count.
    EXPECT_EQ(RgbPicture::from_pixels(0, huge, {}).error().kind, SstvErrorKind::EmptyImage);
    EXPECT_EQ(RgbPicture::from_pixels(3, 0, {Rgb{}}).error().kind, SstvErrorKind::EmptyImage);
    // Fails the first overflow test, since the width exceeds the maximum divided by 2.
    EXPECT_EQ(RgbPicture::from_pixels(huge, 2, {}).error().kind, SstvErrorKind::ImageSizeOverflow);
    // The pixel count itself fits here, but three bytes for each pixel do not, so this reaches the
    // second overflow test.
    EXPECT_EQ(RgbPicture::from_pixels(huge / 3 + 1, 1, {}).error().kind, SstvErrorKind::ImageSizeOverflow);
    EXPECT_EQ(RgbPicture::from_pixels(2, 2, std::vector<Rgb>(3)).error().kind,
              SstvErrorKind::InvalidPixelCount);
    const auto picture = RgbPicture::from_pixels(2, 1, {Rgb{1, 2, 3}, Rgb{4, 5, 6}});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->at(1, 0), (Rgb{4, 5, 6}));
}

}  // namespace
}  // namespace tessaron::sstv
