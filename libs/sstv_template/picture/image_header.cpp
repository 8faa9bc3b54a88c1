/*
 * Finds a picture's size by reading a few bytes at known places. parse_image_header hands the
 * format to read_size, which runs the matching parser and pairs its result with the name used in
 * error texts. The parsers pull bytes through HeaderBytes::read_at by absolute offset and give
 * back a size or a HeaderFault. parse_image_header then turns a fault into text and refuses a zero
 * side, so the parsers may pass a zero on. Nothing is kept between calls.
 */
#include "sstv_template/picture/image_header.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace tessaron::tmpl {
namespace {

// EndsEarly also stands for a failed read, because read_at answers false for both.
enum class HeaderFault : std::uint8_t { EndsEarly, Invalid };

using HeaderSize = std::expected<ImageDimensions, HeaderFault>;

// The number is put together byte by byte, so neither the machine's byte order nor the alignment
// of the pointer matters. The caller must have two readable bytes: 01 02 gives 258.
std::uint32_t big_endian_16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}
std::uint32_t big_endian_32(const std::uint8_t* p) {
    return (big_endian_16(p) << 16) | big_endian_16(p + 2);
}
std::uint32_t little_endian_16(const std::uint8_t* p) {
    return (std::uint32_t{p[1]} << 8) | p[0];
}
std::uint32_t little_endian_24(const std::uint8_t* p) {
    return (std::uint32_t{p[2]} << 16) | little_endian_16(p);
}
std::uint32_t little_endian_32(const std::uint8_t* p) {
    return (little_endian_16(p + 2) << 16) | little_endian_16(p);
}

// The caller must hold at least as many bytes as the text has. The length comes from the view, so
// a text may contain zero bytes when it is built with an explicit length.
bool starts_with(const std::uint8_t* bytes, std::string_view text) {
    return std::memcmp(bytes, text.data(), text.size()) == 0;
}

const std::unexpected<HeaderFault> ENDS_EARLY{HeaderFault::EndsEarly};
const std::unexpected<HeaderFault> INVALID{HeaderFault::Invalid};

[[nodiscard]] HeaderSize png_size(const HeaderBytes& bytes) {
    // Sixteen bytes of signature and chunk start, then four of width and four of height.
    std::array<std::uint8_t, 24> header{};
    if (!bytes.read_at(0, header)) {
        return ENDS_EARLY;
    }
    // The signature, then the IHDR chunk, which must come first, with its length of 13.
    if (!starts_with(header.data(), std::string_view("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16))) {
        return INVALID;
    }
    return ImageDimensions{big_endian_32(&header[16]), big_endian_32(&header[20])};
}

// Walks the marker segments up to the first start-of-frame; the scan data never comes first.
[[nodiscard]] HeaderSize jpeg_size(const HeaderBytes& bytes) {
    std::array<std::uint8_t, 2> start{};
    if (!bytes.read_at(0, start)) {
        return ENDS_EARLY;
    }
    if (start[0] != 0xFF || start[1] != 0xD8) {
        return INVALID;
    }
    // At the top of the loop the offset stands on the 0xFF that opens the next marker. Each pass
    // moves it on by at least two bytes, so the walk ends at the latest when the bytes do.
    std::uint64_t offset = 2;
    for (;;) {
        std::array<std::uint8_t, 1> byte{};
        if (!bytes.read_at(offset, byte)) {
            return ENDS_EARLY;
        }
        if (byte[0] != 0xFF) {
            return INVALID;
        }
        // Starting from 0xFF makes the loop run at least once, which steps from the prefix to the
        // marker code.
        std::uint8_t marker = 0xFF;
        while (marker == 0xFF) {  // fill bytes may precede a marker
            if (!bytes.read_at(++offset, byte)) {
                return ENDS_EARLY;
            }
            marker = byte[0];
        }
        // Now past the marker code, on the length field if the marker has one.
        ++offset;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;  // markers without a length
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00) {
            return INVALID;  // a second start, the end or the scan before any frame header
        }
        // Length (2 bytes), sample precision (1), height (2) and width (2). Just the length is
        // read at first, since another kind of segment may be shorter than seven bytes and lie at
        // the end.
        std::array<std::uint8_t, 7> segment{};
        if (!bytes.read_at(offset, std::span(segment).first(2))) {
            return ENDS_EARLY;
        }
        const std::uint32_t length = big_endian_16(segment.data());
        // The length counts its own two bytes, so a smaller one is impossible and would leave the
        // offset inside the length field.
        if (length < 2) {
            return INVALID;
        }
        // C4, C8 and CC lie in the same range but do not start a frame: Huffman tables, a reserved
        // code and arithmetic coding conditions.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The fixed part of a frame header: the seven bytes above and the component count.
            if (length < 8) {
                return INVALID;
            }
            if (!bytes.read_at(offset, segment)) {
                return ENDS_EARLY;
            }
            // The file stores the height before the width.
            return ImageDimensions{big_endian_16(&segment[5]), big_endian_16(&segment[3])};
        }
        // Lands on the next marker: a first segment with its length field at 4 and a length of 16
        // leads to 20.
        offset += length;
    }
}

[[nodiscard]] HeaderSize bmp_size(const HeaderBytes& bytes) {
    std::array<std::uint8_t, 26> header{};
    // A core header ends its sizes at byte 22, so the four further bytes are asked for only once a
    // longer header is known.
    if (!bytes.read_at(0, std::span(header).first(22))) {
        return ENDS_EARLY;
    }
    if (!starts_with(header.data(), "BM")) {
        return INVALID;
    }
    const std::uint32_t info_size = little_endian_32(&header[14]);
    if (info_size == 12) {  // the OS/2 core header keeps 16-bit sizes
        return ImageDimensions{little_endian_16(&header[18]), little_endian_16(&header[20])};
    }
    if (info_size < 40) {
        return INVALID;
    }
    if (!bytes.read_at(0, header)) {
        return ENDS_EARLY;
    }
    const auto width = static_cast<std::int32_t>(little_endian_32(&header[18]));
    const auto height = static_cast<std::int32_t>(little_endian_32(&header[22]));
    // INT32_MIN has no positive counterpart in 32 bits, so the negation below would overflow.
    if (width < 0 || height == INT32_MIN) {
        return INVALID;
    }
    // A negative height marks rows stored top-down.
    return ImageDimensions{static_cast<std::uint32_t>(width),
                           static_cast<std::uint32_t>(height < 0 ? -height : height)};
}

[[nodiscard]] HeaderSize webp_size(const HeaderBytes& bytes) {
    // The RIFF header (12 bytes), the first chunk's header (8) and the first 10 bytes of its data.
    std::array<std::uint8_t, 30> header{};
    if (!bytes.read_at(0, header)) {
        return ENDS_EARLY;
    }
    if (!starts_with(header.data(), "RIFF") || !starts_with(&header[8], "WEBP")) {
        return INVALID;
    }
    const std::uint8_t* chunk = &header[12];
    const std::uint8_t* data = &header[20];
    if (starts_with(chunk, "VP8 ")) {  // lossy: a key frame's start code, then 14-bit sizes
        if (data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A) {
            return INVALID;
        }
        // The two bits above each 14-bit size are a scaling hint and are masked off.
        return ImageDimensions{little_endian_16(&data[6]) & 0x3FFF, little_endian_16(&data[8]) & 0x3FFF};
    }
    if (starts_with(chunk, "VP8L")) {  // lossless: 14 bits each of width − 1 and height − 1
        if (data[0] != 0x2F) {
            return INVALID;
        }
        // The width is in the low bits: 8 × 6 is stored as 7 + (5 << 14) = 81927, and adding 1 to
        // each part gives 8 and 6 again.
        const std::uint32_t bits = little_endian_32(&data[1]);
        return ImageDimensions{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (starts_with(chunk, "VP8X")) {  // extended: 24 bits each of the canvas size − 1
        // The four bytes before the sizes hold flags and reserved bits.
        return ImageDimensions{little_endian_24(&data[4]) + 1, little_endian_24(&data[7]) + 1};
    }
    return INVALID;
}

std::pair<std::string_view, HeaderSize> read_size(ImageFormat format, const HeaderBytes& bytes) {
    switch (format) {
        case ImageFormat::Png:
            return {"PNG", png_size(bytes)};
        case ImageFormat::Jpeg:
            return {"JPEG", jpeg_size(bytes)};
        case ImageFormat::Bmp:
            return {"BMP", bmp_size(bytes)};
        case ImageFormat::WebP:
            return {"WebP", webp_size(bytes)};
    }
    // Reaching this is undefined behaviour, so a new format needs its own case above.
    std::unreachable();
}

}  // namespace

bool MemoryHeaderBytes::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
    // could overflow. With 10 bytes, offset 8 leaves 2, so a request for 3 is refused and nothing
    // is written.
    if (offset > m_bytes.size() || out.size() > m_bytes.size() - offset) {
        return false;
    }
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

std::expected<ImageDimensions, ImageCodecError> parse_image_header(ImageFormat format,
                                                                   const HeaderBytes& bytes) {
    const auto [name, size] = read_size(format, bytes);
    if (!size) {
        return std::unexpected(ImageCodecError{std::string(name) + (size.error() == HeaderFault::EndsEarly
                                                                        ? ": the header ends early"
                                                                        : ": the header is not valid")});
    }
    // Keeps the promise that both sides are at least 1. A JPEG may have a height of 0 in its frame
    // header and give it later; it is refused here.
    if (size->width == 0 || size->height == 0) {
        return std::unexpected(ImageCodecError{std::string(name) + ": the header gives no picture size"});
    }
    return *size;
}

}  // namespace tessaron::tmpl
