/*
 * Chooses a picture format from leading bytes or from a file name and passes the bytes to that
 * format's reader through a table of function pointers. The file functions go by the name alone,
 * read the bytes, decode them and put the path before any error. check_image_memory is the one
 * place where the limit is computed; the header path calls it directly and decoders reach it
 * through allocate_decoded, which must come before they fill any pixels.
 */
#include "sstv_template/picture/image_codec.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "sstv_template/file_extension.hpp"
#include "sstv_template/picture/format_codecs.hpp"
#include "sstv_template/picture/image_header.hpp"
#include "sstv_template/picture/picture_file.hpp"

namespace tessaron::tmpl {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view signature) {
    return bytes.size() >= offset + signature.size() &&
           std::equal(
               signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               [](char expected, std::uint8_t byte) { return static_cast<std::uint8_t>(expected) == byte; });
}

const codec::FormatReader& reader(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return codec::PNG_READER;
        case ImageFormat::Jpeg:
            return codec::JPEG_READER;
        case ImageFormat::WebP:
            return codec::WEBP_READER;
        case ImageFormat::Bmp:
            return codec::BMP_READER;
    }
    // The switch covers every ImageFormat. A new format needs a case here, since reaching this
    // point is undefined behaviour.
    std::unreachable();
}

}  // namespace

std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes) {
    bytes = bytes.first(std::min<std::size_t>(bytes.size(), 16));
    if (starts_with(bytes, 0, "\x89PNG\r\n\x1a\n")) {
        return ImageFormat::Png;
    }
    if (starts_with(bytes, 0, "\xff\xd8\xff")) {
        return ImageFormat::Jpeg;
    }
    // RIFF is a container that other formats such as WAV use too, so the type at offset 8, after
    // the 4-byte size, must match as well.
    if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) {
        return ImageFormat::WebP;
    }
    if (starts_with(bytes, 0, "BM")) {
        return ImageFormat::Bmp;
    }
    return std::nullopt;
}

std::optional<ImageFormat> image_format_from_extension(const std::filesystem::path& path) {
    const std::filesystem::path file_name = path.filename();
    const std::optional<std::string_view> extension = file_name_extension(file_name.native());
    if (!extension) {
        return std::nullopt;
    }
    static constexpr std::array<std::pair<std::string_view, ImageFormat>, 5> EXTENSIONS{{
        {"png", ImageFormat::Png},
        {"jpg", ImageFormat::Jpeg},
        {"jpeg", ImageFormat::Jpeg},
        {"bmp", ImageFormat::Bmp},
        {"webp", ImageFormat::WebP},
    }};
    for (const auto& [known, format] : EXTENSIONS) {
        if (extension_is(*extension, known)) {
            return format;
        }
    }
    return std::nullopt;
}

std::expected<void, ImageCodecError> check_image_memory(ImageDimensions dimensions, std::uint8_t channels,
                                                        std::uint64_t decoder_bytes) {
    // Both sides are below 2^32, so the pixel count cannot overflow 64 bits.
    const std::uint64_t pixels = std::uint64_t{dimensions.width} * dimensions.height;
    // Dividing the limit avoids overflow in pixels times channels, and testing decoder_bytes first
    // keeps the subtraction from wrapping. With 4 channels and no decoder bytes, 16384 × 8192
    // pixels fit exactly and one more does not. `channels` must not be 0, so STORED_CHANNELS has
    // to be resolved before this call.
    if (decoder_bytes > IMAGE_MEMORY_LIMIT || pixels > (IMAGE_MEMORY_LIMIT - decoder_bytes) / channels) {
        return std::unexpected(
            ImageCodecError{fmt::format("a picture of {}×{} pixels exceeds the memory limit of 512 MiB",
                                        dimensions.width, dimensions.height)});
    }
    return {};
}

std::expected<ImageDimensions, ImageCodecError> read_image_header(ImageFormat format,
                                                                  std::span<const std::uint8_t> bytes) {
    auto dimensions = parse_image_header(format, MemoryHeaderBytes(bytes));
    if (dimensions) {
        // Passing here does not promise a decode: a BMP can still be refused in allocate_decoded,
        // which counts 4 channels or a run-length index plane.
        if (auto fits = check_image_memory(*dimensions, 3); !fits) {
            return std::unexpected(fits.error());
        }
    }
    return dimensions;
}

std::expected<DecodedImage, ImageCodecError> decode_image(ImageFormat format,
                                                          std::span<const std::uint8_t> bytes,
                                                          std::uint8_t channels) {
    // STORED_CHANNELS passes through unresolved; the format's reader settles it once it knows
    // whether there is alpha.
    if (channels != 3 && channels != 4 && channels != STORED_CHANNELS) {
        return std::unexpected(ImageCodecError{"pictures decode to 3 or 4 channels"});
    }
    return reader(format).decode(bytes, channels);
}

std::uint32_t jpeg_eighths(ImageDimensions original, ImageDimensions least) {
    // For 1000 × 600 and a least of 320 × 240, 3 eighths give 375 × 225, too low, and 4 give 500 ×
    // 300, so the result is 4. The 64-bit counter also makes the products 64-bit, so large sides
    // do not overflow.
    for (std::uint64_t eighths = 1; eighths < 8; ++eighths) {
        if ((original.width * eighths + 7) / 8 >= least.width &&
            (original.height * eighths + 7) / 8 >= least.height) {
            return static_cast<std::uint32_t>(eighths);
        }
    }
    // Also the answer when the original is already smaller than `least`, so a picture is never
    // enlarged.
    return 8;
}

std::expected<DecodedImage, ImageCodecError> decode_image_reduced(ImageFormat format,
                                                                  std::span<const std::uint8_t> bytes,
                                                                  std::uint8_t channels,
                                                                  ImageDimensions least) {
    // A JPEG with a bad channel count falls through to decode_image, which rejects it with the
    // usual message.
    if (format == ImageFormat::Jpeg && (channels == 3 || channels == 4 || channels == STORED_CHANNELS)) {
        return codec::decode_jpeg_reduced(bytes, channels, least);
    }
    return decode_image(format, bytes, channels);
}

std::expected<PictureFileBytes, std::string> read_image_file(const std::filesystem::path& path) {
    // The name is judged first, so a file with no known extension fails before read_picture_file
    // is called.
    const auto format = image_format_from_extension(path);
    if (!format) {
        return std::unexpected(
            fmt::format("{}: the file name gives no picture format that can be read", display_path(path)));
    }
    auto bytes = read_picture_file(path, format);
    if (!bytes) {
        return std::unexpected(fmt::format("{}: {}", display_path(path), bytes.error().message));
    }
    return PictureFileBytes{*format, std::move(*bytes)};
}

std::expected<DecodedImage, std::string> decode_image_file(const std::filesystem::path& path,
                                                           std::uint8_t channels) {
    auto file = read_image_file(path);
    if (!file) {
        return std::unexpected(std::move(file.error()));
    }
    auto picture = decode_image(file->format, file->bytes, channels);
    if (!picture) {
        return std::unexpected(fmt::format("{}: {}", display_path(path), picture.error().message));
    }
    // The value is moved out because the two expected types differ in their error type; this also
    // avoids copying the pixels.
    return std::move(*picture);
}

namespace codec {

// `channels` must already be 3 or 4, as the memory check divides by it. The pixels start at 0.
std::expected<DecodedImage, ImageCodecError> allocate_decoded(ImageDimensions dimensions,
                                                              std::uint8_t channels,
                                                              std::uint64_t decoder_bytes) {
    if (auto fits = check_image_memory(dimensions, channels, decoder_bytes); !fits) {
        return std::unexpected(fits.error());
    }
    DecodedImage image{dimensions.width, dimensions.height, channels, {}};
    // The check above has bounded this product by the memory limit.
    image.pixels.resize(std::size_t{dimensions.width} * dimensions.height * channels);
    return image;
}

}  // namespace codec
}  // namespace tessaron::tmpl
