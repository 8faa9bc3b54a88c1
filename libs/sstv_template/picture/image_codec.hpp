// The picture codecs composition needs: telling a format from its signature or a file extension,
// reading a picture's size from its header alone, decoding under a memory limit, encoding PNG.
// Every size is checked against the limit from the header before any pixel buffer exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaron::tmpl {

enum class ImageFormat : std::uint8_t { Png, Jpeg, WebP, Bmp };

// What one decode may hold at once (512 MiB): its pixels, counted at the bytes per pixel it
// produces, and any whole-picture buffer the decoder keeps besides.
inline constexpr std::uint64_t IMAGE_MEMORY_LIMIT = 536870912;

// Asks a decode for 4 bytes a pixel when the picture carries transparency, else 3.
inline constexpr std::uint8_t STORED_CHANNELS = 0;

struct ImageCodecError {
    std::string message;
    friend bool operator==(const ImageCodecError&, const ImageCodecError&) = default;
};

struct ImageDimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ImageDimensions&, const ImageDimensions&) = default;
};

// 8-bit pixels, row-major, `channels` bytes each: 3 (RGB) or 4 (RGBA, straight alpha).
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t channels = 3;
    std::vector<std::uint8_t> pixels;
};

// The format whose signature starts `bytes` (only the first 16 bytes are looked at); none for any
// other format, GIF and TIFF included.
std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes);

// The format named by the text after the last dot of the file name, compared ignoring ASCII case:
// png, jpg, jpeg, bmp, webp. A name without a dot, or whose only dot is its first character, has none.
std::optional<ImageFormat> image_format_from_extension(const std::filesystem::path& path);

// Fails with the limit error when width × height × channels + decoder_bytes exceeds
// IMAGE_MEMORY_LIMIT.
[[nodiscard]] std::expected<void, ImageCodecError> check_image_memory(ImageDimensions dimensions,
                                                                      std::uint8_t channels,
                                                                      std::uint64_t decoder_bytes = 0);

// The width and height from the header of a picture of `format`; no pixel is decoded, and the
// size is checked against the memory limit at 3 bytes a pixel, the least any decode needs.
[[nodiscard]] std::expected<ImageDimensions, ImageCodecError> read_image_header(
    ImageFormat format, std::span<const std::uint8_t> bytes);

// Decodes a whole picture into `channels` (3, 4 or STORED_CHANNELS) bytes per pixel. Going to 3
// discards alpha without blending; a picture without alpha gets 255. Wider samples are scaled to
// 8 bits, CMYK is turned into RGB. The memory limit counts the bytes this decode really holds.
[[nodiscard]] std::expected<DecodedImage, ImageCodecError> decode_image(ImageFormat format,
                                                                        std::span<const std::uint8_t> bytes,
                                                                        std::uint8_t channels);

// The fewest eighths of its size, from 1 to 8, at which a picture of `original` pixels, each side
// rounded up, is still at least `least` on both sides; 8 when no fewer are.
std::uint32_t jpeg_eighths(ImageDimensions original, ImageDimensions least);

// decode_image, except that a JPEG is reduced by libjpeg itself, in its inverse transform, to
// jpeg_eighths(its size, least) eighths of its size. The whole picture is held to the memory limit
// all the same; other formats decode whole.
[[nodiscard]] std::expected<DecodedImage, ImageCodecError> decode_image_reduced(
    ImageFormat format, std::span<const std::uint8_t> bytes, std::uint8_t channels, ImageDimensions least);

struct PictureFileBytes {
    ImageFormat format = ImageFormat::Png;
    std::vector<std::uint8_t> bytes;
};

// The bytes of the picture file at `path` and the format its extension names, read as
// decode_image_file reads them, failing with its texts. Any thread.
[[nodiscard]] std::expected<PictureFileBytes, std::string> read_image_file(const std::filesystem::path& path);

// The picture in the file at `path`, decoded as the format its extension names (the contents are not
// sniffed) into `channels` bytes per pixel. Only a regular file is read, and only as far as a
// picture of its header's size can need (read_picture_file). A failure reads "{path}: {reason}".
// Any thread.
[[nodiscard]] std::expected<DecodedImage, std::string> decode_image_file(const std::filesystem::path& path,
                                                                         std::uint8_t channels);

// A PNG file of 8-bit pixels with `channels` (3: RGB, 4: RGBA) bytes each.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ImageCodecError> encode_png(
    std::uint32_t width, std::uint32_t height, std::uint8_t channels, std::span<const std::uint8_t> pixels);

}  // namespace tessaron::tmpl
