/*
 * Builds RGB pictures, either filled with black or from pixels supplied by the caller. The second
 * path validates the dimensions before it takes over the pixel vector, and reports the first
 * failed check as an error value.
 */
#include "sstv/image/picture.hpp"

#include <limits>

namespace tessaron::sstv {

RgbPicture RgbPicture::black(std::size_t width, std::size_t height) {
    return RgbPicture{
        .pixels = std::vector<Rgb>(width * height, Rgb{0, 0, 0}), .width = width, .height = height};
}

std::expected<RgbPicture, SstvError> RgbPicture::from_pixels(std::size_t width, std::size_t height,
                                                             std::vector<Rgb> pixels) {
    if (width == 0 || height == 0) {
        return std::unexpected(SstvError{SstvErrorKind::EmptyImage});
    }
    constexpr std::size_t max_bytes = std::numeric_limits<std::size_t>::max();
    // The zero check above makes the division valid. The left test has to come first: it proves
    // that width * height does not wrap, which the right test relies on before allowing three
    // bytes per pixel.
    if (width > max_bytes / height || width * height > max_bytes / 3) {
        return std::unexpected(SstvError{SstvErrorKind::ImageSizeOverflow});
    }
    if (pixels.size() != width * height) {
        return std::unexpected(SstvError{SstvErrorKind::InvalidPixelCount});
    }
    return RgbPicture{.pixels = std::move(pixels), .width = width, .height = height};
}

}  // namespace tessaron::sstv
