/*
 * Feeds read_picture_size handmade headers that carry no pixel data and compares the result with
 * the expected size or refusal. Small builders produce the PNG, BMP and WebP bytes, and the JPEG
 * ones are spelled out. One table drives the test: each row is written to a scratch folder under
 * its own file name, since the extension selects the format, then probed and removed.
 */
#include "sstv_template/library/picture_size.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::tmpl {
namespace {

// An empty size means the file must be refused; the label identifies the row when an expectation
// fails.
struct HeaderCase {
    const char* label;
    const char* file_name;
    std::vector<std::uint8_t> bytes;
    std::optional<ImageDimensions> size;
    std::uint64_t padded_to = 0;  // the file's length when it is longer than its bytes, sparse
};

// The signature and the IHDR chunk without its checksum, 29 bytes in all. Width and height are
// big-endian, so 320 becomes 0, 0, 1, 64.
std::vector<std::uint8_t> png_header(std::uint32_t width, std::uint32_t height) {
    return {0x89,
            'P',
            'N',
            'G',
            '\r',
            '\n',
            0x1A,
            '\n',
            0,
            0,
            0,
            13,
            'I',
            'H',
            'D',
            'R',
            static_cast<std::uint8_t>(width >> 24),
            static_cast<std::uint8_t>(width >> 16),
            static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(width),
            static_cast<std::uint8_t>(height >> 24),
            static_cast<std::uint8_t>(height >> 16),
            static_cast<std::uint8_t>(height >> 8),
            static_cast<std::uint8_t>(height),
            8,
            2,
            0,
            0,
            0};
}

// A 14-byte file header followed by a 40-byte info header. Both sizes are little-endian, and a
// negative height marks rows stored from the top: -50 is written as CE FF FF FF.
std::vector<std::uint8_t> bmp_header(std::int32_t width, std::int32_t height) {
    std::vector<std::uint8_t> bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    bytes[14] = 40;
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[18 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (8 * i));
        bytes[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * i));
    }
    return bytes;
}

std::vector<std::uint8_t> webp(std::string_view chunk, const std::vector<std::uint8_t>& payload) {
    // The explicit length 12 keeps the zero bytes that would otherwise end the literal. The chunk
    // name and its zeroed length follow, so the payload starts at byte 20, and the resize to 40
    // only pads the payloads used here.
    std::string bytes = std::string("RIFF\0\0\0\0WEBP", 12) + std::string(chunk) + std::string(4, '\0');
    bytes.append(payload.begin(), payload.end());
    bytes.resize(40, '\0');
    return {bytes.begin(), bytes.end()};
}

// Headers alone: each reader must find the size without pixels, and refuse what is not its format
// or too large to decode.
TEST(ReadImageDimensions, ReadsEachFormatFromItsHeader) {
    // A frame header stores height before width: 0x01E0 is 480 and 0x0280 is 640.
    const std::vector<std::uint8_t> jpeg_with_app_segment{
        0xFF, 0xD8, 0xFF, 0xE0, 0,  4, 0,    0,                                 // APP0 skipped by its length
        0xFF, 0xFF, 0xC2, 0,    11, 8, 0x01, 0xE0, 0x02, 0x80, 1, 1, 0x11, 0};  // fill byte, progressive SOF
    // A frame header behind a 70 KiB EXIF segment, past any fixed-size prefix a reader might take.
    std::vector<std::uint8_t> jpeg_behind_exif{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF};
    // A segment length counts its own two bytes, so 0xFFFF leaves 0xFFFD bytes of content. The
    // second segment follows the same rule: 0x1F40 leaves 0x1F3E. One byte too many or too few
    // would put the frame marker where the reader does not look.
    jpeg_behind_exif.resize(jpeg_behind_exif.size() + 0xFFFD, 0x45);
    jpeg_behind_exif.insert(jpeg_behind_exif.end(), {0xFF, 0xE2, 0x1F, 0x40});
    jpeg_behind_exif.resize(jpeg_behind_exif.size() + 0x1F3E, 0x49);
    jpeg_behind_exif.insert(jpeg_behind_exif.end(),
                            {0xFF, 0xC0, 0, 11, 8, 0x04, 0x38, 0x07, 0x80, 1, 1, 0x11, 0});
    // The two large PNGs sit on either side of the limit of 536870912 bytes: 16384 x 10922 x 3 is
    // 536838144, and one more row gives 536887296. Lossless and extended WebP store each side
    // minus one, so 0x013F is 319 and means 320, while lossy WebP stores 0x0140 directly. The file
    // named png has no extension at all, so its valid header does not help.
    const HeaderCase cases[] = {
        {"jpeg behind large segments", "a.jpg", jpeg_behind_exif, ImageDimensions{1920, 1080}},
        {"jpeg frame header cut short", "a.jpg", {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8}, std::nullopt},
        {"png", "a.PNG", png_header(320, 256), ImageDimensions{320, 256}},
        {"long name", "a picture whose name outgrows any short-string buffer.png", png_header(2, 3),
         ImageDimensions{2, 3}},
        // A stock picture is decoded as RGB: three bytes a pixel against the 512 MiB limit.
        {"png whose rgb fits the memory limit", "a.png", png_header(16384, 10922),
         ImageDimensions{16384, 10922}},
        {"png too large to decode", "a.png", png_header(16384, 10923), std::nullopt},
        {"jpeg of 432 MB of rgb",
         "a.jpg",
         {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0x2E, 0xE0, 0x2E, 0xE0, 3, 1, 0x11, 0},
         ImageDimensions{12000, 12000}},
        {"png padded far beyond its pixels", "a.png", png_header(640, 480), std::nullopt, 3ull << 30},
        {"png padded within reason", "a.png", png_header(640, 480), ImageDimensions{640, 480}, 20'000'000},
        {"png truncated", "a.png", {0x89, 'P', 'N', 'G'}, std::nullopt},
        {"jpeg after a segment", "a.jpeg", jpeg_with_app_segment, ImageDimensions{640, 480}},
        {"jpeg scan before frame", "a.jpg", {0xFF, 0xD8, 0xFF, 0xDA, 0, 2}, std::nullopt},
        {"bmp bottom-up", "a.bmp", bmp_header(100, 50), ImageDimensions{100, 50}},
        {"bmp top-down", "a.bmp", bmp_header(100, -50), ImageDimensions{100, 50}},
        {"bmp zero width", "a.bmp", bmp_header(0, 50), std::nullopt},
        {"webp lossy", "a.webp", webp("VP8 ", {0, 0, 0, 0x9D, 0x01, 0x2A, 0x40, 0x01, 0xF0, 0x00}),
         ImageDimensions{320, 240}},
        {"webp lossless", "a.webp", webp("VP8L", {0x2F, 0x3F, 0xC1, 0x3B, 0x00}), ImageDimensions{320, 240}},
        {"webp extended", "a.WebP", webp("VP8X", {0, 0, 0, 0, 0x3F, 0x01, 0, 0xEF, 0, 0}),
         ImageDimensions{320, 240}},
        {"gif is not listed", "a.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, std::nullopt},
        {"no extension", "png", png_header(1, 1), std::nullopt},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessaron-picture-size-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const HeaderCase& header_case : cases) {
        const std::filesystem::path path = folder / header_case.file_name;
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(header_case.bytes.data()),
                   static_cast<std::streamsize>(header_case.bytes.size()));
        // Growing the file after the stream has closed adds zeros without writing them, which
        // keeps the 3 GiB row cheap.
        if (header_case.padded_to != 0) {
            std::filesystem::resize_file(path, header_case.padded_to);
        }
        // EXPECT rather than ASSERT lets the remaining rows run and the cleanup below take place
        // after a mismatch.
        EXPECT_EQ(read_picture_size(path), header_case.size) << header_case.label;
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tessaron::tmpl
