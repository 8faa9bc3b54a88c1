/*
 * Encodes a picture losslessly with libwebp and rebuilds the result as an extended WebP file that
 * can carry metadata. The RIFF header of libwebp's own file is dropped, and its VP8L chunk is
 * copied unchanged between a new VP8X chunk and the XMP chunk. The total size is worked out first,
 * so a file too large for the 32-bit RIFF size is refused before the output is assembled. Failures
 * come back as HistoryError values, with libwebp's codes turned into short texts.
 */
#include "storage/history_webp.hpp"

#include <webp/encode.h>

#include <fmt/format.h>

#include <array>
#include <climits>
#include <limits>

namespace tessaron::app {
namespace {

constexpr std::uint8_t VP8X_ALPHA = 0x10;
constexpr std::uint8_t VP8X_XMP = 0x04;
constexpr std::size_t RIFF_HEADER_BYTES = 12;  // "RIFF", size, "WEBP"
constexpr std::size_t CHUNK_HEADER_BYTES = 8;  // tag, payload length
constexpr std::size_t VP8X_PAYLOAD_BYTES = 10;

std::string_view encoding_error_text(WebPEncodingError error) {
    // Has no default label, so a compiler can warn when the enumeration gains a code; a value not
    // listed still reaches the general text at the end.
    switch (error) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_ENC_ERROR_BAD_DIMENSION:
            return "picture dimensions are out of range";
        case VP8_ENC_ERROR_FILE_TOO_BIG:
            return "file is too big";
        case VP8_ENC_ERROR_NULL_PARAMETER:
        case VP8_ENC_ERROR_INVALID_CONFIGURATION:
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
        case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        case VP8_ENC_ERROR_BAD_WRITE:
        case VP8_ENC_ERROR_USER_ABORT:
        case VP8_ENC_ERROR_LAST:
        case VP8_ENC_OK:
            break;
    }
    return "encoder failure";
}

std::unexpected<HistoryError> encoding_failure(WebPEncodingError error) {
    return std::unexpected(
        HistoryError::of(HistoryErrorKind::WebPEncoding, std::string(encoding_error_text(error))));
}

// Writes the lowest byte first and drops what does not fit in `bytes`, so callers must check the
// range. The value 299 in 3 bytes becomes 0x2B, 0x01, 0x00; a count of 0 appends nothing.
void append_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    }
}

void append_tag(std::vector<std::uint8_t>& out, std::string_view tag) {
    out.insert(out.end(), tag.begin(), tag.end());
}

// The simple lossless file that libwebp writes: RIFF header, then the VP8L chunk alone.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, HistoryError> encode_simple_lossless(
    const rx::RgbaImage& image) {
    // The stride passed to the import is width × 4 as an int, so the width may reach only a
    // quarter of INT_MAX. The casts below rely on this check.
    if (image.width > INT_MAX / 4 || image.height > INT_MAX) {
        return encoding_failure(VP8_ENC_ERROR_BAD_DIMENSION);
    }
    WebPConfig config;
    WebPPicture picture;
    // Both calls return 0 when the header and the linked library do not match. They also fill in
    // defaults, so the fields can be set only afterwards.
    if (WebPConfigInit(&config) == 0 || WebPPictureInit(&picture) == 0) {
        return std::unexpected(HistoryError::of(HistoryErrorKind::WebPVersionMismatch));
    }
    config.lossless = 1;
    // Makes the import keep ARGB samples; without it the pixels would be converted to YUV and lose
    // their exact values.
    picture.use_argb = 1;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;

    const bool imported =
        WebPPictureImportRGBA(&picture, image.pixels.data(), static_cast<int>(image.width * 4)) != 0;
    const bool encoded = imported && WebPEncode(&config, &picture) != 0;
    const WebPEncodingError error = imported ? picture.error_code : VP8_ENC_ERROR_OUT_OF_MEMORY;
    WebPPictureFree(&picture);
    // Copied before success is judged, so that one path releases the writer. If nothing was
    // written, `mem` is null and the size 0, which gives an empty vector.
    std::vector<std::uint8_t> bytes(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    if (!encoded) {
        return encoding_failure(error);
    }
    // The size test comes first, so the tag is read only when the bytes for it exist.
    if (bytes.size() < RIFF_HEADER_BYTES + CHUNK_HEADER_BYTES ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()) + RIFF_HEADER_BYTES, 4) != "VP8L") {
        return std::unexpected(HistoryError::of(HistoryErrorKind::WebPNoLosslessChunk));
    }
    return bytes;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, HistoryError> encode_history_webp(const rx::RgbaImage& image,
                                                                           std::string_view packet) {
    // Has to precede the header, which stores each side minus one and has no form for zero.
    if (image.width == 0 || image.height == 0) {
        return encoding_failure(VP8_ENC_ERROR_BAD_DIMENSION);
    }
    auto simple = encode_simple_lossless(image);
    if (!simple) {
        return std::unexpected(std::move(simple.error()));
    }
    // Everything after the RIFF header: the VP8L chunk, padding included.
    const std::size_t image_chunk = simple->size() - RIFF_HEADER_BYTES;
    // RIFF chunks are padded to an even length; the pad byte counts in the RIFF size but not in
    // the chunk's own length.
    const std::size_t padding = packet.size() % 2;
    // With an image chunk of 100 bytes and a packet of 701, this is 4 + 8 + 10 + 100 + 8 + 701 + 1
    // = 832. The whole file is 8 bytes longer, for the tag and the size field.
    const std::uint64_t riff_size = 4 + CHUNK_HEADER_BYTES + VP8X_PAYLOAD_BYTES + std::uint64_t{image_chunk} +
                                    CHUNK_HEADER_BYTES + packet.size() + padding;
    if (riff_size > std::numeric_limits<std::uint32_t>::max()) {
        return encoding_failure(VP8_ENC_ERROR_FILE_TOO_BIG);
    }

    std::vector<std::uint8_t> file;
    file.reserve(CHUNK_HEADER_BYTES + riff_size);
    append_tag(file, "RIFF");
    append_le(file, riff_size, 4);
    append_tag(file, "WEBP");
    append_tag(file, "VP8X");
    append_le(file, VP8X_PAYLOAD_BYTES, 4);
    // The alpha flag is set although every pixel is opaque: the picture is stored as RGBA.
    file.push_back(VP8X_ALPHA | VP8X_XMP);
    append_le(file, 0, 3);
    // Three bytes are enough, since libwebp has already refused sides above 16383.
    append_le(file, image.width - 1, 3);
    append_le(file, image.height - 1, 3);
    file.insert(file.end(), simple->begin() + RIFF_HEADER_BYTES, simple->end());
    append_tag(file, "XMP ");
    append_le(file, packet.size(), 4);
    file.insert(file.end(), packet.begin(), packet.end());
    append_le(file, 0, static_cast<int>(padding));
    return file;
}

}  // namespace tessaron::app
