/*
 * Checks the picture codec through its public calls: naming a format from bytes or an extension,
 * reading a size from a header, holding a picture to the memory limit, decoding to three or four
 * channels, and encoding PNG. Input comes from generated files, stored samples and ImageMagick
 * output. Oversized pictures are small files with just the size in their header rewritten, so a
 * refusal has to come from the claimed size and not from the amount of data. Results carry either
 * a value or an error, so the tests assert that a value is there before they use it. The tests
 * share no state and can run in any order.
 */
#include "sstv_template/picture/image_codec.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sstv_template/picture/testing/reference_pictures.hpp"
#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::tmpl {
namespace {

using testing::Bytes;

// The bytes are copied as they stand, and the terminating zero of a literal is not among them.
Bytes text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(ImageCodec, TellsTheFormatFromTheSignatureOnly) {
    struct Case {
        Bytes bytes;
        // Empty when the bytes must not be recognised as a supported format.
        std::optional<ImageFormat> format;
    };
    const Case cases[] = {
        {testing::png_file(2, 2,
                           [](auto, auto) {
                               return std::array<std::uint8_t, 4>{1, 2, 3, 4};
                           }),
         ImageFormat::Png},
        {testing::sample_file("picture.jpg"), ImageFormat::Jpeg},
        {testing::sample_file("picture.webp"), ImageFormat::WebP},
        {testing::sample_file("picture.bmp"), ImageFormat::Bmp},
        {testing::sample_file("picture.gif"), std::nullopt},
        {text_bytes("II*\0 tiff"), std::nullopt},
        {text_bytes("just some text"), std::nullopt},
        {text_bytes("RIFF\x10\0\0\0WAVE"), std::nullopt},
        {text_bytes("\x89PN"), std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The byte count in the failure text tells which case failed, since the cases have no
        // names.
        EXPECT_EQ(sniff_image_format(c.bytes), c.format) << c.bytes.size();
    }
}

// The extension is what follows the last dot, so x.tar.Png counts as PNG.
TEST(ImageCodec, TellsTheFormatFromTheExtensionIgnoringAsciiCase) {
    EXPECT_EQ(image_format_from_extension("a/photo.JPG"), ImageFormat::Jpeg);
    EXPECT_EQ(image_format_from_extension("photo.jpeg"), ImageFormat::Jpeg);
    EXPECT_EQ(image_format_from_extension("x.tar.Png"), ImageFormat::Png);
    EXPECT_EQ(image_format_from_extension("x.WebP"), ImageFormat::WebP);
    EXPECT_EQ(image_format_from_extension("x.bmp"), ImageFormat::Bmp);
    // None of these has a usable extension: an unsupported one, a name without a dot, a dot file
    // whose whole name is .png, a dot that belongs to a directory, and a dot with nothing after
    // it.
    for (const char* name : {"x.gif", "png", ".png", "dir.png/file", "x."}) {
        EXPECT_EQ(image_format_from_extension(name), std::nullopt) << name;
    }
}

// The two sides differ in each sample, so a reader that swapped width and height would fail here.
TEST(ImageCodec, ReadsEveryFormatsSizeFromItsHeader) {
    struct Case {
        ImageFormat format;
        Bytes bytes;
        ImageDimensions size;
    };
    const Case cases[] = {
        {ImageFormat::Png, testing::sample_file("picture.png"), {4, 3}},
        {ImageFormat::Png, testing::sample_file("palette.png"), {4, 2}},
        {ImageFormat::Jpeg, testing::sample_file("picture.jpg"), {16, 8}},
        {ImageFormat::WebP, testing::sample_file("picture.webp"), {8, 6}},
        {ImageFormat::WebP, testing::sample_file("picture-lossy.webp"), {8, 6}},
        {ImageFormat::Bmp, testing::sample_file("picture.bmp"), {3, 2}},
    };
    for (const Case& c : cases) {
        const auto size = read_image_header(c.format, c.bytes);
        // The error text is evaluated only when the assertion fails, so reading error() here never
        // touches a result that holds a value.
        ASSERT_TRUE(size.has_value()) << size.error().message;
        EXPECT_EQ(*size, c.size);
    }
}

TEST(ImageCodec, RefusesAPictureOverTheMemoryLimitFromItsHeader) {
    // One real pixel is enough: the claimed size alone must cause the refusal.
    const Bytes small = testing::png_file(1, 1, [](auto, auto) { return std::array<std::uint8_t, 4>{}; });
    // As RGB this claims 30000 · 30000 · 3 = 2,700,000,000 bytes, about five times the limit of
    // 536,870,912.
    const Bytes bomb = testing::with_png_size(small, 30000, 30000);
    const std::string expected = "a picture of 30000×30000 pixels exceeds the memory limit of 512 MiB";
    EXPECT_EQ(read_image_header(ImageFormat::Png, bomb).error().message, expected);
    // The same text as from the header shows that decoding checks the size before it runs out of
    // pixel data, which would give a different error.
    EXPECT_EQ(decode_image(ImageFormat::Png, bomb, 3).error().message, expected);
}

// What counts is width · height · channels plus the decoder's own memory, and a sum equal to the
// limit still fits. At 8192 × 16384 with four channels the sum is exactly 536,870,912 bytes; one
// more row adds 32,768 and is refused.
TEST(ImageCodec, CountsTheBytesADecodeReallyHolds) {
    struct Case {
        ImageDimensions size;
        std::uint8_t channels;
        // Memory the decoder holds beside the finished pixels, such as the coefficients of a
        // progressive JPEG.
        std::uint64_t decoder_bytes;
        bool fits;
    };
    // The last rows guard the arithmetic. Three bytes of pixels plus the largest 64-bit number
    // would wrap round to 2 and seem to fit, and three times 0xffffffff · 0xffffffff does not fit
    // in 64 bits.
    const Case cases[] = {
        {{8192, 16384}, 4, 0, true},  // exactly the limit
        {{8192, 16385}, 4, 0, false},
        {{12000, 12000}, 3, 0, true},  // 432 MB of RGB
        {{12000, 12000}, 4, 0, false},
        {{12000, 12000}, 3, 104'870'912, true},  // what the limit leaves beside the RGB
        {{12000, 12000}, 3, 104'870'913, false},
        {{1, 1}, 3, IMAGE_MEMORY_LIMIT, false},
        {{1, 1}, 3, ~std::uint64_t{0}, false},
        {{0xffffffff, 0xffffffff}, 3, 0, false},
    };
    for (const Case& c : cases) {
        // The channel count is widened to int because a stream prints a std::uint8_t as a
        // character.
        EXPECT_EQ(check_image_memory(c.size, c.channels, c.decoder_bytes).has_value(), c.fits)
            << c.size.width << "×" << c.size.height << "×" << int{c.channels} << " + " << c.decoder_bytes;
    }
}

TEST(ImageCodec, TakesAPictureWhoseRgbFitsTheLimitFromItsHeader) {
    // 12000 × 12000 pixels take 432 MB as RGB, 576 MB as RGBA.
    const Bytes jpeg = testing::with_jpeg_size(testing::sample_file("picture.jpg"), 12000, 12000);
    // Reading the header does not know how many channels will be asked for, so it must not refuse
    // a picture that still fits as RGB.
    const auto size = read_image_header(ImageFormat::Jpeg, jpeg);
    ASSERT_TRUE(size.has_value()) << size.error().message;
    EXPECT_EQ(*size, (ImageDimensions{12000, 12000}));
    // With four channels the same picture needs 576,000,000 bytes, over the limit of 536,870,912,
    // so it is the decode that refuses it.
    EXPECT_EQ(decode_image(ImageFormat::Jpeg, jpeg, 4).error().message,
              "a picture of 12000×12000 pixels exceeds the memory limit of 512 MiB");
}

TEST(ImageCodec, CountsTheCoefficientsAProgressiveJpegKeeps) {
    // Its RGB takes 192 MB, but until the last scan the decoder keeps 384 MB of coefficients.
    const auto progressive = testing::imagemagick(
        {"-size", "16x16", "xc:#336699", "-interlace", "JPEG", "-sampling-factor", "1x1", "JPEG:-"});
    // Stops the test before the result is dereferenced below.
    ASSERT_TRUE(progressive.has_value());
    // With 1x1 sampling the three components are all full size: 1000 · 1000 blocks · 128 bytes · 3
    // = 384,000,000 bytes. With 192,000,000 bytes of RGB that makes 576,000,000, over the limit,
    // though either part alone would fit.
    const Bytes jpeg = testing::with_jpeg_size(*progressive, 8000, 8000);
    EXPECT_EQ(decode_image(ImageFormat::Jpeg, jpeg, 3).error().message,
              "a picture of 8000×8000 pixels exceeds the memory limit of 512 MiB");
    // The untouched file must still decode, which shows that it was the size that caused the
    // refusal and not the progressive form.
    const auto small = decode_image(ImageFormat::Jpeg, *progressive, 3);
    ASSERT_TRUE(small.has_value()) << small.error().message;
    const int colour[] = {0x33, 0x66, 0x99};
    for (std::size_t channel = 0; channel < 3; ++channel) {
        // JPEG is lossy, so each channel may be off by up to 2.
        EXPECT_NEAR(small->pixels[channel], colour[channel], 2);
    }
}

// Both sides, rounded up, must reach the wanted size. For 640 × 480 and at least 320 × 256, four
// eighths give a height of 240, too low, and five give 400 × 300. A 17 × 9 picture at one eighth
// is 3 × 2, so a least size of 3 × 3 needs two eighths, 5 × 3.
TEST(ImageCodec, ReducesAJpegToTheFewestEighthsThatKeepItLargeEnough) {
    const struct {
        ImageDimensions original, least;
        // Never above 8: a picture smaller than the wanted size is decoded whole and not enlarged,
        // as with 800 × 616 above the original 640 × 480.
        std::uint32_t eighths;
    } cases[] = {
        {{640, 480}, {320, 256}, 5},   {{640, 480}, {320, 240}, 4}, {{640, 480}, {800, 616}, 8},
        {{4000, 3000}, {320, 256}, 1}, {{17, 9}, {3, 3}, 2},        {{17, 9}, {17, 9}, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jpeg_eighths(c.original, c.least), c.eighths)
            << c.original.width << "×" << c.original.height << " for " << c.least.width << "×"
            << c.least.height;
    }
    const auto gradient = testing::imagemagick({"-size", "64x48", "gradient:#ff0000-#0000ff", "JPEG:-"});
    ASSERT_TRUE(gradient.has_value());
    // Two eighths of 64 × 48 would be 16 × 12, below 20 × 13 on both sides, so three eighths is
    // the smallest that will do.
    const auto reduced = decode_image_reduced(ImageFormat::Jpeg, *gradient, 3, {20, 13});
    ASSERT_TRUE(reduced.has_value()) << reduced.error().message;
    EXPECT_EQ((ImageDimensions{reduced->width, reduced->height}), (ImageDimensions{24, 18}));  // 3/8
    EXPECT_GT(reduced->pixels[0], 230);                  // red at the top
    EXPECT_GT(reduced->pixels[(17 * 24) * 3 + 2], 230);  // blue at the bottom
    const Bytes png = testing::png_file(64, 48, [](auto, auto) { return std::array<std::uint8_t, 4>{}; });
    // A PNG is not reduced: the least size is a lower bound, and the caller has to cope with
    // getting the whole picture.
    const auto whole = decode_image_reduced(ImageFormat::Png, png, 3, {20, 13});
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ((ImageDimensions{whole->width, whole->height}), (ImageDimensions{64, 48}));
    // Reduced or not, a picture is held to the limit at its whole size.
    const Bytes huge = testing::with_jpeg_size(testing::sample_file("picture.jpg"), 12000, 12000);
    // One eighth would be 1500 × 1500, just 9,000,000 bytes as RGBA, yet the whole size of
    // 576,000,000 bytes decides.
    EXPECT_EQ(decode_image_reduced(ImageFormat::Jpeg, huge, 4, {320, 256}).error().message,
              "a picture of 12000×12000 pixels exceeds the memory limit of 512 MiB");
}

TEST(ImageCodec, DecodesToRgbDroppingAlphaOrToRgba) {
    // Serves both as the source of the file and as the expected value. The first column is fully
    // transparent and, in the second row, still has a green value of 70, so blending or clearing
    // hidden colours would show.
    const auto colour = [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 50),
                                           static_cast<std::uint8_t>(y * 70), 9,
                                           static_cast<std::uint8_t>(x == 0 ? 0 : 200)};
    };
    const Bytes png = testing::png_file(3, 2, colour);
    const auto rgb = decode_image(ImageFormat::Png, png, 3);
    ASSERT_TRUE(rgb.has_value()) << rgb.error().message;
    const auto rgba = decode_image(ImageFormat::Png, png, 4);
    ASSERT_TRUE(rgba.has_value()) << rgba.error().message;
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 3; ++x) {
            const auto expected = colour(x, y);
            // The index of the pixel in row order; it is multiplied by the channel count below, as
            // rows follow each other without padding.
            const std::size_t i = y * 3 + x;
            // A transparent pixel keeps the colour stored under it: nothing is blended.
            EXPECT_EQ((std::array{rgb->pixels[i * 3], rgb->pixels[i * 3 + 1], rgb->pixels[i * 3 + 2]}),
                      (std::array{expected[0], expected[1], expected[2]}));
            EXPECT_EQ((std::array{rgba->pixels[i * 4], rgba->pixels[i * 4 + 1], rgba->pixels[i * 4 + 2],
                                  rgba->pixels[i * 4 + 3]}),
                      expected);
        }
    }
}

TEST(ImageCodec, DecodesPaletteSixteenBitJpegWebPAndBmp) {
    // Copies one pixel out by the image's own width and channel count, so the same helper serves
    // three and four channels.
    const auto pixel = [](const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (std::size_t{y} * image.width + x) * image.channels;
        return std::vector<std::uint8_t>(
            image.pixels.begin() + static_cast<std::ptrdiff_t>(i),
            image.pixels.begin() + static_cast<std::ptrdiff_t>(i + image.channels));
    };
    const auto decoded = [](ImageFormat format, const char* name, std::uint8_t channels) {
        auto image = decode_image(format, testing::sample_file(name), channels);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
        // cannot stand in a function that returns one.
        EXPECT_TRUE(image.has_value()) << name << ": " << image.error().message;
        return image.value_or(DecodedImage{});
    };
    const DecodedImage palette = decoded(ImageFormat::Png, "palette.png", 4);
    EXPECT_EQ(pixel(palette, 0, 0), (std::vector<std::uint8_t>{255, 0, 0, 128}));
    EXPECT_EQ(pixel(palette, 1, 0), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    const DecodedImage gray = decoded(ImageFormat::Png, "gray16.png", 3);
    EXPECT_EQ(pixel(gray, 4, 4), (std::vector<std::uint8_t>{187, 187, 187}));  // 48000 / 257, rounded
    const DecodedImage jpeg = decoded(ImageFormat::Jpeg, "picture.jpg", 3);
    EXPECT_GT(pixel(jpeg, 1, 4)[0], 230);
    EXPECT_GT(pixel(jpeg, 14, 4)[2], 230);
    // JPEG has no alpha, so the fourth channel must be filled in as opaque.
    EXPECT_EQ(decoded(ImageFormat::Jpeg, "picture.jpg", 4).pixels[3], 255);
    EXPECT_EQ(pixel(decoded(ImageFormat::WebP, "picture.webp", 3), 5, 5),
              (std::vector<std::uint8_t>{0, 200, 0}));
    const DecodedImage bmp = decoded(ImageFormat::Bmp, "picture.bmp", 3);
    EXPECT_EQ(pixel(bmp, 2, 0), (std::vector<std::uint8_t>{200, 20, 20}));  // bottom-up: row 0 is stored last
}

TEST(ImageCodec, GivesTheCodecsTextForDamagedData) {
    const Bytes png = testing::sample_file("picture.png");
    // Cut inside the pixel data: the header chunks are intact.
    const Bytes truncated(png.begin(), png.begin() + 45);
    // The signature and the IHDR chunk take the first 8 + 25 = 33 bytes, so 45 bytes still hold
    // the full size.
    EXPECT_TRUE(read_image_header(ImageFormat::Png, truncated).has_value());
    EXPECT_FALSE(decode_image(ImageFormat::Png, truncated, 3).has_value());
    struct Case {
        ImageFormat format;
        Bytes bytes;
        // The message must name the format that was asked for, even when the data belongs to
        // another one.
        std::string prefix;
    };
    const Case cases[] = {
        {ImageFormat::Png, Bytes(png.begin(), png.begin() + 20), "PNG: "},
        {ImageFormat::Png, testing::sample_file("picture.jpg"), "PNG: "},
        {ImageFormat::Jpeg, testing::sample_file("picture.png"), "JPEG: "},
        {ImageFormat::Jpeg, text_bytes("\xff\xd8\xff"), "JPEG: "},
        {ImageFormat::WebP, text_bytes("RIFF\0\0\0\0WEBPVP8 "), "WebP: "},
        {ImageFormat::Bmp, text_bytes("BM broken"), "BMP: "},
    };
    for (const Case& c : cases) {
        const auto header = read_image_header(c.format, c.bytes);
        ASSERT_FALSE(header.has_value());
        EXPECT_TRUE(header.error().message.starts_with(c.prefix)) << header.error().message;
        // Data whose header is refused must not decode either.
        EXPECT_FALSE(decode_image(c.format, c.bytes, 4).has_value());
    }
}

TEST(ImageCodec, RefusesABmpTooShortForThePixelsItClaims) {
    Bytes bmp = testing::bmp_file(64, 64, [](auto, auto) { return std::array<std::uint8_t, 3>{1, 2, 3}; });
    // At one bit each, 64 · 64 = 4096 pixels need 512 bytes, so 511 cannot hold them at any whole
    // number of bits per pixel. The header lies at the start and survives the cut.
    bmp.resize(511);  // under one bit per pixel
    ASSERT_TRUE(read_image_header(ImageFormat::Bmp, bmp).has_value());
    EXPECT_EQ(decode_image(ImageFormat::Bmp, bmp, 4).error().message,
              "BMP: the file is too short for its pixels");
}

TEST(ImageCodec, EncodesPngThatDecodesBack) {
    const Bytes pixels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto png = encode_png(2, 2, 3, pixels);
    ASSERT_TRUE(png.has_value());
    const auto back = decode_image(ImageFormat::Png, *png, 3);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->pixels, pixels);
    // 2 · 3 · 3 = 18 bytes are needed but 12 are given, and the encoder must refuse the mismatch.
    EXPECT_FALSE(encode_png(2, 3, 3, pixels).has_value());
}

}  // namespace
}  // namespace tessaron::tmpl
