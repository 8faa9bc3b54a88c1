// Picture files read only as far as a picture can need: the header gives the size, the size
// bounds the file, and a file far longer than its picture is refused before it is read.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "sstv_template/picture/image_codec.hpp"
#include "sstv_template/picture/image_header.hpp"
#include "sstv_template/regular_file.hpp"

namespace tessaron::tmpl {

// Room for what a picture file carries besides its pixels: colour profiles, EXIF and XMP
// packets, previews.
inline constexpr std::uint64_t PICTURE_METADATA_ALLOWANCE = 16 * 1024 * 1024;

// A header read from an open file, piece by piece as the header reader asks.
class FileHeaderBytes final : public HeaderBytes {
  public:
    explicit FileHeaderBytes(const RegularFile& file) : m_file(file) {}
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        return m_file.read_at(offset, out);
    }

  private:
    const RegularFile& m_file;
};

// The most bytes a file holding a picture of `dimensions` can need: every pixel stored
// uncompressed at the widest layout the four formats allow (8 bytes), twice over for coders that
// expand noise, plus PICTURE_METADATA_ALLOWANCE. Saturates instead of overflowing.
std::uint64_t picture_file_limit(ImageDimensions dimensions);

// Fails with "the file holds {length} bytes, far more than a {w}×{h} picture can need" when
// `length` exceeds picture_file_limit.
[[nodiscard]] std::expected<void, ImageCodecError> check_picture_file_length(std::uint64_t length,
                                                                             ImageDimensions dimensions);

// The bytes of the picture file at `path`. The format is `format`, or without one the format
// whose signature the file starts with. A file with no known signature yields its first 16 bytes,
// all it takes to tell that it holds no picture; one whose header does not parse yields at most
// its first PICTURE_METADATA_ALLOWANCE bytes, so that decoding reports the fault; one longer than
// its picture can need is refused unread. Any thread.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileReadError> read_picture_file(
    const std::filesystem::path& path, std::optional<ImageFormat> format);

}  // namespace tessaron::tmpl
