// One reader per picture format behind the image codec: each reads the header alone, or decodes
// into a buffer the caller sized from that header after its memory check.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "sstv_template/picture/image_codec.hpp"

namespace tessaron::tmpl::codec {

// Each decode checks the header against IMAGE_MEMORY_LIMIT before allocating pixels.
std::expected<ImageDimensions, ImageCodecError> png_header(std::span<const std::uint8_t> bytes);
std::expected<DecodedImage, ImageCodecError> png_decode(std::span<const std::uint8_t> bytes,
                                                        std::uint8_t channels);

std::expected<ImageDimensions, ImageCodecError> jpeg_header(std::span<const std::uint8_t> bytes);
std::expected<DecodedImage, ImageCodecError> jpeg_decode(std::span<const std::uint8_t> bytes,
                                                         std::uint8_t channels);

std::expected<ImageDimensions, ImageCodecError> webp_header(std::span<const std::uint8_t> bytes);
std::expected<DecodedImage, ImageCodecError> webp_decode(std::span<const std::uint8_t> bytes,
                                                         std::uint8_t channels);

std::expected<ImageDimensions, ImageCodecError> bmp_header(std::span<const std::uint8_t> bytes);
std::expected<DecodedImage, ImageCodecError> bmp_decode(std::span<const std::uint8_t> bytes,
                                                        std::uint8_t channels);

// A pixel buffer for `dimensions` × `channels`, once check_image_memory has passed.
std::expected<DecodedImage, ImageCodecError> allocate_decoded(ImageDimensions dimensions,
                                                              std::uint8_t channels);

}  // namespace tessaron::tmpl::codec
