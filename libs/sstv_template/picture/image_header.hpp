// A picture's width and height read from its header alone, with no pixel decoded: PNG's IHDR
// chunk, the first JPEG frame header found by walking the marker segments (a frame header may lie
// past any fixed prefix, behind large EXIF or ICC segments), BMP's info header and WebP's VP8, VP8L
// or VP8X chunk. The one header reader, whether the bytes are in memory or read from a file.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "sstv_template/picture/image_codec.hpp"

namespace tessaron::tmpl {

// Where a header's bytes come from; only the pieces the reader asks for are read.
class HeaderBytes {
  public:
    virtual ~HeaderBytes() = default;
    // Fills `out` with the bytes from `offset`; false when they end first or cannot be read.
    virtual bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class MemoryHeaderBytes final : public HeaderBytes {
  public:
    explicit MemoryHeaderBytes(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override;

  private:
    std::span<const std::uint8_t> m_bytes;
};

// The size the header of a picture of `format` gives; both sides are at least 1. The error text
// starts with the format's name ("PNG: ", "JPEG: ", "BMP: ", "WebP: "). The memory limit is not
// checked here. Any thread.
[[nodiscard]] std::expected<ImageDimensions, ImageCodecError> parse_image_header(ImageFormat format,
                                                                                 const HeaderBytes& bytes);

}  // namespace tessaron::tmpl
