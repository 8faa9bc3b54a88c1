/*
 * Checks the packed colour values and the rule for reusing a slot's buffer. The colour tests
 * compare whole 32-bit numbers, which pins both the byte order and the rounding. The buffer tests
 * compare pointers and capacity before and after a second fill, with an extra shared_ptr playing
 * the part of a running upload.
 */
#include "view_model/preview_raster.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tessaron::app {
namespace {

sstv::RgbPicture picture_of(std::size_t width, std::size_t height, sstv::Rgb colour) {
    sstv::RgbPicture picture = sstv::RgbPicture::black(width, height);
    for (sstv::Rgb& pixel : picture.pixels) {
        pixel = colour;
    }
    return picture;
}

TEST(PremultipliedColor, OpaqueAndTransparentPixelsAreExact) {
    // Red 0x12 ends up in the lowest byte and alpha 0xFF in the highest, so the number reads in
    // reverse order of the arguments.
    EXPECT_EQ(premultiplied_color({0x12, 0x34, 0x56, 0xFF}), 0xFF563412u);
    EXPECT_EQ(premultiplied_color({0xFF, 0xFF, 0xFF, 0x00}), 0u);
}

TEST(PremultipliedColor, PartialAlphaPremultipliesInLinearLight) {
    // Half coverage of white is half the light: sRGB 188 for each channel, not 128.
    EXPECT_EQ(premultiplied_color({255, 255, 255, 128}), 0x80BCBCBCu);
    // Black has no light to scale, so only the alpha byte, 128 or 0x80, remains.
    EXPECT_EQ(premultiplied_color({0, 0, 0, 128}), 0x80000000u);
}

TEST(FillRasterFromRgb, WritesOpaquePixelsAndTheSize) {
    PreviewSlot slot = raster_pixel_buffer(picture_of(2, 1, {1, 2, 3}));
    EXPECT_FALSE(slot.texture);
    EXPECT_FALSE(slot.uploaded);
    EXPECT_EQ(slot.width, 2u);
    EXPECT_EQ(slot.height, 1u);
    EXPECT_EQ(slot.image->pixels, (std::vector<std::uint32_t>{0xFF030201u, 0xFF030201u}));
    EXPECT_EQ(slot.image->display_size, (std::array<float, 2>{2.0f, 1.0f}));
}

TEST(FillRasterFromRgb, AnUnsharedBufferIsRefilledInPlace) {
    PreviewSlot slot = raster_pixel_buffer(picture_of(4, 4, {0, 0, 0}));
    // Set by hand so that the last check proves the refill resets it.
    slot.uploaded = true;
    const PreviewRaster* before = slot.image.get();
    const std::uint32_t* storage = slot.image->pixels.data();
    fill_raster_from_rgb(slot, picture_of(2, 2, {9, 9, 9}));
    EXPECT_EQ(slot.image.get(), before);
    EXPECT_EQ(slot.image->pixels.data(), storage);  // smaller: no new allocation
    EXPECT_EQ(slot.image->pixels.size(), 4u);
    EXPECT_FALSE(slot.uploaded);
}

TEST(FillRasterFromRgb, ABufferHeldByAnUploadIsReplacedAndKeepsItsPixels) {
    PreviewSlot slot = raster_pixel_buffer(picture_of(1, 1, {1, 1, 1}));
    // This second owner raises the use count to 2, which forces the next fill to take a new
    // buffer.
    const std::shared_ptr<PreviewRaster> upload = slot.image;
    fill_raster_from_rgb(slot, picture_of(3, 1, {2, 2, 2}));
    EXPECT_NE(slot.image, upload);
    EXPECT_EQ(slot.image->pixels, (std::vector<std::uint32_t>(3, 0xFF020202u)));
    // Three colours appended to an unreserved vector would typically leave a larger capacity, so
    // this shows the new buffer was reserved to size.
    EXPECT_EQ(slot.image->pixels.capacity(), 3u);
    EXPECT_EQ(upload->pixels, (std::vector<std::uint32_t>{0xFF010101u}));
    EXPECT_EQ(upload->width, 1u);
}

TEST(FillRasterFromRgba, ConvertsEveryPixelAndFollowsTheSharingRule) {
    PreviewSlot slot;
    // Two pixels: an opaque one, whose bytes 0x0A, 0x14, 0x1E are kept, and a white one with alpha
    // 0, which must become 0.
    const std::vector<std::uint8_t> rgba{10, 20, 30, 255, 255, 255, 255, 0};
    fill_raster_from_rgba(slot, 2, 1, rgba);
    EXPECT_EQ(slot.image->pixels, (std::vector<std::uint32_t>{0xFF1E140Au, 0u}));
    EXPECT_EQ(slot.width, 2u);

    const std::shared_ptr<PreviewRaster> upload = slot.image;
    // The first four bytes are one pixel, so a buffer wrongly reused would shrink the held raster
    // from 2 pixels to 1.
    fill_raster_from_rgba(slot, 1, 1, std::span(rgba).first(4));
    EXPECT_NE(slot.image, upload);
    EXPECT_EQ(upload->pixels.size(), 2u);
}

}  // namespace
}  // namespace tessaron::app
