/*
 * Loads picture files while bounding the bytes read by the dimensions in the header. An open file
 * goes through format detection when no format was given, then header parsing, then the length
 * check, and only then is the body read. Files that fail detection or parsing still yield a short
 * prefix, leaving the decoder to name the fault.
 */
#include "sstv_template/picture/picture_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

namespace tessaron::tmpl {
namespace {

constexpr std::uint64_t SIGNATURE_BYTES = 16;
constexpr std::uint64_t FILE_BYTES_PER_PIXEL = 16;

}  // namespace

std::uint64_t picture_file_limit(ImageDimensions dimensions) {
    // Both sides are below 2^32, so the pixel count cannot overflow 64 bits.
    const std::uint64_t pixels = std::uint64_t{dimensions.width} * dimensions.height;
    constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
    // Dividing the room left tests for overflow before the multiplication below could wrap. For
    // 640 × 480 the result is 307200 × 16 + 16777216 = 21692416 bytes.
    if (pixels > (MOST - PICTURE_METADATA_ALLOWANCE) / FILE_BYTES_PER_PIXEL) {
        return MOST;
    }
    return pixels * FILE_BYTES_PER_PIXEL + PICTURE_METADATA_ALLOWANCE;
}

std::expected<void, ImageCodecError> check_picture_file_length(std::uint64_t length,
                                                               ImageDimensions dimensions) {
    if (length > picture_file_limit(dimensions)) {
        return std::unexpected(
            ImageCodecError{fmt::format("the file holds {} bytes, far more than a {}×{} picture can need",
                                        length, dimensions.width, dimensions.height)});
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, FileReadError> read_picture_file(const std::filesystem::path& path,
                                                                          std::optional<ImageFormat> format) {
    auto file = RegularFile::open(path);
    if (!file) {
        return std::unexpected(std::move(file.error()));
    }
    if (!format) {
        std::array<std::uint8_t, SIGNATURE_BYTES> signature{};
        // A file shorter than a signature is asked only for the bytes it has, and detection sees
        // just those.
        const std::size_t length = static_cast<std::size_t>(std::min(file->size(), SIGNATURE_BYTES));
        // When this read fails, read_prefix is tried and its result, bytes or error, goes to the
        // caller.
        if (!file->read_at(0, std::span(signature).first(length))) {
            return file->read_prefix(SIGNATURE_BYTES);
        }
        format = sniff_image_format(std::span(signature).first(length));
        if (!format) {
            return file->read_prefix(SIGNATURE_BYTES);
        }
    }
    const auto dimensions = parse_image_header(*format, FileHeaderBytes(*file));
    if (!dimensions) {
        return file->read_prefix(PICTURE_METADATA_ALLOWANCE);
    }
    // This has to stay ahead of the last read_prefix, or an oversized file would be loaded up to
    // the limit instead of being refused.
    if (auto fits = check_picture_file_length(file->size(), *dimensions); !fits) {
        return std::unexpected(FileReadError{false, false, std::move(fits.error().message)});
    }
    return file->read_prefix(picture_file_limit(*dimensions));
}

}  // namespace tessaron::tmpl
