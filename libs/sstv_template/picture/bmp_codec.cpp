// BMP through stb_image, which the system packages as a library. It is only ever handed bytes
// whose signature says BMP.
#include <stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

#include "sstv_template/picture/format_codecs.hpp"

namespace tessaron::tmpl::codec {
namespace {

ImageCodecError stb_error() {
    const char* reason = stbi_failure_reason();
    return {std::string("BMP: ") + (reason != nullptr ? reason : "cannot decode")};
}

std::expected<ImageDimensions, ImageCodecError> bmp_header(std::span<const std::uint8_t> bytes) {
    int width = 0;
    int height = 0;
    int components = 0;
    if (bytes.size() > INT_MAX ||
        stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &components) ==
            0 ||
        width <= 0 || height <= 0) {
        return std::unexpected(stb_error());
    }
    return ImageDimensions{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

std::expected<DecodedImage, ImageCodecError> bmp_decode(std::span<const std::uint8_t> bytes,
                                                        std::uint8_t channels) {
    const auto header = bmp_header(bytes);
    if (!header) {
        return std::unexpected(header.error());
    }
    // stb_image reads uncompressed BMP only, at one bit per pixel or more, and fills missing data
    // with zeros: without this a few bytes claiming a huge picture would decode to hundreds of MiB.
    if (bytes.size() < (std::uint64_t{header->width} * header->height + 7) / 8) {
        return std::unexpected(ImageCodecError{"BMP: the file is too short for its pixels"});
    }
    auto image = allocate_decoded(*header, channels);
    if (!image) {
        return image;
    }
    int width = 0;
    int height = 0;
    int components = 0;
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &components,
                              channels),
        &stbi_image_free);
    if (pixels == nullptr) {
        return std::unexpected(stb_error());
    }
    if (static_cast<std::uint32_t>(width) != image->width ||
        static_cast<std::uint32_t>(height) != image->height) {
        return std::unexpected(ImageCodecError{"BMP: the header and the pixels disagree on the size"});
    }
    std::memcpy(image->pixels.data(), pixels.get(), image->pixels.size());
    return image;
}

}  // namespace

const FormatReader BMP_READER{bmp_decode};

}  // namespace tessaron::tmpl::codec
