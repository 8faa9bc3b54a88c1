/*
 * Compares the picture's aspect with the region's to find the side that limits the size, then
 * centres the result in the space left over.
 */
#include "ui/picture/picture_fit.hpp"

namespace tessaron::app {

std::optional<FittedPicture> fit_picture(std::size_t width, std::size_t height, float region_width,
                                         float region_height) {
    // An empty picture stops here too: 0 ÷ 0 would carry NaN into every coordinate below.
    if (!(region_width > 0.0f) || !(region_height > 0.0f) || width == 0 || height == 0) {
        return std::nullopt;
    }
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float region_aspect = region_width / region_height;
    // 320 × 256 in 1000 × 400 has aspect 1.25 against 2.5, so the height binds: 500 × 400 with 250
    // free on each side.
    const bool narrower = aspect < region_aspect;
    const float fitted_width = narrower ? aspect * region_height : region_width;
    const float fitted_height = narrower ? region_height : region_width / aspect;
    // With extreme aspects the product or quotient can still underflow to zero.
    if (!(fitted_width > 0.0f) || !(fitted_height > 0.0f)) {
        return std::nullopt;
    }
    return FittedPicture{(region_width - fitted_width) * 0.5f, (region_height - fitted_height) * 0.5f,
                         fitted_width, fitted_height};
}

}  // namespace tessaron::app
