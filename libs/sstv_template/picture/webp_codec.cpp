// WebP through libwebp: the bitstream features give the size, the decoder writes into our buffer.
#include <webp/decode.h>

#include <fmt/format.h>

#include "sstv_template/picture/format_codecs.hpp"

namespace tessaron::tmpl::codec {
namespace {

// Turns a libwebp status into the tail of an error message; codes without a text of their own are
// shown by number.
std::string webp_status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "damaged bitstream";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported feature";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "data ends early";
        default:
            return fmt::format("decoder status {}", static_cast<int>(status));
    }
}

// The value libwebp puts in the format field of the features for a lossless bitstream.
constexpr int WEBP_LOSSLESS = 2;

// Reads the features, settles the channel count, allocates the picture with the decoder's own
// memory counted in, then decodes straight into it.
[[nodiscard]] std::expected<DecodedImage, ImageCodecError> webp_decode(std::span<const std::uint8_t> bytes,
                                                                       std::uint8_t channels) {
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    // Non-positive sides are refused here because the casts below would turn a negative one into a
    // huge size.
    if (status != VP8_STATUS_OK || features.width <= 0 || features.height <= 0) {
        return std::unexpected(ImageCodecError{"WebP: " + webp_status_text(status)});
    }
    const ImageDimensions size{static_cast<std::uint32_t>(features.width),
                               static_cast<std::uint32_t>(features.height)};
    if (channels == STORED_CHANNELS) {
        channels = features.has_alpha != 0 ? 4 : 3;
    }
    // The lossless decoder builds the whole picture as 32-bit ARGB before it converts it; the lossy
    // one keeps a whole alpha plane when the picture has one.
    const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
    // For 1000 × 1000 pixels this adds 4000000 bytes when lossless, 1000000 when lossy with alpha,
    // and nothing otherwise.
    const std::uint64_t decoder_bytes = features.format == WEBP_LOSSLESS ? pixels * 4
                                        : features.has_alpha != 0        ? pixels
                                                                         : 0;
    auto image = allocate_decoded(size, channels, decoder_bytes);
    if (!image) {
        return image;
    }
    // Rows are packed without padding, so 640 pixels of RGBA give a stride of 2560 bytes.
    const int stride = static_cast<int>(image->width) * channels;
    // The RGB or RGBA call must match the channel count the buffer was allocated for. Each is
    // given the buffer's size as its bound and returns null on failure, when the partly filled
    // picture is dropped.
    const std::uint8_t* written = channels == 4
                                      ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), image->pixels.data(),
                                                           image->pixels.size(), stride)
                                      : WebPDecodeRGBInto(bytes.data(), bytes.size(), image->pixels.data(),
                                                          image->pixels.size(), stride);
    if (written == nullptr) {
        return std::unexpected(ImageCodecError{"WebP: the picture data cannot be decoded"});
    }
    return image;
}

}  // namespace

const FormatReader WEBP_READER{webp_decode};

}  // namespace tessaron::tmpl::codec
