/*
 * Exercises decode_template_asset, which turns the bytes of one AssetEntry into a picture with its
 * kind and size. PNG, JPEG and WebP come back as the entry's own shared bytes, while a BMP is
 * encoded as PNG once and kept in the entry's `decoded` slot. The tests build their entries
 * straight from bytes with entry_of, so no asset cache takes part. Reuse is told from a copy by
 * comparing shared pointers, and a refused picture must leave the slot empty.
 */
#include "sstv_template/renderer/asset.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "sstv_template/picture/image_codec.hpp"
#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::tmpl {
namespace {

using testing::Bytes;

AssetEntry entry_of(Bytes bytes) {
    return AssetEntry{std::make_shared<const Bytes>(std::move(bytes))};
}

TEST(TemplateAsset, KeepsPngJpegAndWebPBytesAndReadsOnlyTheirHeaders) {
    const Bytes png = testing::sample_file("picture.png");
    struct Case {
        Bytes bytes;
        ImageKind kind;
        std::uint32_t width;
        std::uint32_t height;
    };
    // The PNG signature and IHDR chunk take 33 bytes, so the cut at 45 still leaves the whole size
    // readable.
    const Case cases[] = {
        {png, ImageKind::Png, 4, 3},
        // Pixel data cut short after intact header chunks: drawing it is the SVG reader's business.
        {Bytes(png.begin(), png.begin() + 45), ImageKind::Png, 4, 3},
        {testing::sample_file("picture.jpg"), ImageKind::Jpeg, 16, 8},
        {testing::sample_file("picture.webp"), ImageKind::WebP, 8, 6},
    };
    for (const Case& c : cases) {
        const AssetEntry entry = entry_of(c.bytes);
        const auto image = decode_template_asset(entry, "logo");
        ASSERT_TRUE(image.has_value()) << to_string(image.error());
        EXPECT_EQ(image->bytes, entry.bytes);  // the same shared bytes, not a copy
        EXPECT_EQ(image->kind, c.kind);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
    }
}

TEST(TemplateAsset, RefusesOtherFormatsAndBrokenOrOversizedHeaders) {
    const Bytes png = testing::sample_file("picture.png");
    // 30000 × 30000 is 900 million pixels, which even at one byte each is more than the
    // 536,870,912 bytes of 512 MiB, so the declared size is enough to refuse it.
    const std::string bomb_text =
        "template image processing failed: a picture of 30000×30000 pixels exceeds the memory limit of 512 "
        "MiB";
    struct Case {
        Bytes bytes;
        std::string text;
    };
    // The PNG cut at 20 bytes still has its signature, so it counts as a PNG, but it ends after
    // the width and before the height. Bytes of no accepted format are reported under the asset's
    // name instead, and empty input is treated the same way.
    const Case cases[] = {
        {testing::sample_file("picture.gif"),
         "template asset `art/logo.png` is not a PNG, JPEG, BMP, or WebP image"},
        {Bytes{'h', 'e', 'l', 'l', 'o', '\n'},
         "template asset `art/logo.png` is not a PNG, JPEG, BMP, or WebP image"},
        {Bytes{}, "template asset `art/logo.png` is not a PNG, JPEG, BMP, or WebP image"},
        {testing::with_png_size(png, 30000, 30000), bomb_text},
        {Bytes(png.begin(), png.begin() + 20),
         "template image processing failed: PNG: the header ends early"},
        {Bytes{'B', 'M', 1, 2, 3}, ""},
    };
    for (const Case& c : cases) {
        const AssetEntry entry = entry_of(c.bytes);
        const auto image = decode_template_asset(entry, "art/logo.png");
        ASSERT_FALSE(image.has_value());
        // An empty text marks a case that pins only the error kind and leaves the wording open.
        if (c.text.empty()) {
            EXPECT_EQ(image.error().kind, TemplateErrorKind::ImageProcessing);
        } else {
            EXPECT_EQ(to_string(image.error()), c.text);
        }
        EXPECT_EQ(entry.decoded->get(), nullptr);  // a failure stores nothing
    }
}

TEST(TemplateAsset, TurnsABmpIntoAPngOnce) {
    const AssetEntry entry = entry_of(testing::bmp_file(40, 30, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
    }));
    const auto first = decode_template_asset(entry, "logo.bmp");
    ASSERT_TRUE(first.has_value()) << to_string(first.error());
    EXPECT_EQ(first->kind, ImageKind::Png);
    EXPECT_EQ(first->width, 40u);
    EXPECT_EQ(first->height, 30u);
    // Without alpha it is an RGB PNG: three bytes a pixel count against the memory limit.
    const auto pixels = decode_image(ImageFormat::Png, *first->bytes, STORED_CHANNELS);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(pixels->channels, 3);
    // The last pixel, row 29 and column 39, starts at byte 3597 of 3600. Its colour repeats its
    // coordinates, so flipped rows or swapped red and blue would show.
    const std::size_t at = (29 * 40 + 39) * 3;
    EXPECT_EQ((Bytes(pixels->pixels.begin() + at, pixels->pixels.begin() + at + 3)), (Bytes{39, 29, 7}));
    // The second rendering of the revision gets the stored PNG, not a new encoding.
    const auto second = decode_template_asset(entry, "logo.bmp");
    ASSERT_TRUE(second.has_value());
    // Equality of shared pointers compares addresses, so a second encoding would fail here even
    // with identical bytes.
    EXPECT_EQ(second->bytes, first->bytes);
}

TEST(TemplateAsset, FillsTheSlotOnceWhenCallersRace) {
    const AssetEntry entry = entry_of(testing::bmp_file(8, 8, [](auto, auto) {
        return std::array<std::uint8_t, 3>{1, 2, 3};
    }));
    // One element per thread, sized up front: each caller writes only its own, so the writes need
    // no lock.
    std::vector<SharedBytes> seen(8);
    {
        // The threads join when this block ends, so every result is in place before the loop below
        // reads it.
        std::vector<std::jthread> callers;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            callers.emplace_back([&, i] { seen[i] = decode_template_asset(entry, "x.bmp").value().bytes; });
        }
    }
    for (const SharedBytes& bytes : seen) {
        // A caller that lost the race must return the stored picture, not an encoding of its own.
        EXPECT_EQ(bytes, entry.decoded->get()->bytes);
    }
}

}  // namespace
}  // namespace tessaron::tmpl
