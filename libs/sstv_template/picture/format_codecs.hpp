// One decoder per picture format behind the image codec: each decodes into a buffer sized from
// the picture's header after its memory check. Headers alone are read by image_header.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "sstv_template/picture/image_codec.hpp"

namespace tessaron::tmpl::codec {

struct FormatReader {
    // `channels` is 3, 4 or STORED_CHANNELS. Checks what the decode holds against
    // IMAGE_MEMORY_LIMIT before allocating pixels.
    std::expected<DecodedImage, ImageCodecError> (*decode)(std::span<const std::uint8_t> bytes,
                                                           std::uint8_t channels);
};

extern const FormatReader PNG_READER;
extern const FormatReader JPEG_READER;
extern const FormatReader WEBP_READER;
extern const FormatReader BMP_READER;

// A JPEG decoded by libjpeg at the eighths of its size jpeg_eighths gives for `least`, or whole
// without one.
[[nodiscard]] std::expected<DecodedImage, ImageCodecError> decode_jpeg_reduced(
    std::span<const std::uint8_t> bytes, std::uint8_t channels, std::optional<ImageDimensions> least);

// A pixel buffer for `dimensions` × `channels` (3 or 4), once check_image_memory has passed for
// it and the `decoder_bytes` the decoder keeps besides.
[[nodiscard]] std::expected<DecodedImage, ImageCodecError> allocate_decoded(ImageDimensions dimensions,
                                                                            std::uint8_t channels,
                                                                            std::uint64_t decoder_bytes = 0);

}  // namespace tessaron::tmpl::codec
