#include "sstv/tx/image.hpp"

#include "base/invariant.hpp"
#include "base/saturating.hpp"

namespace tessaron::sstv {
namespace {

std::uint8_t nearest_level(double value) {
    return base::saturating_truncate<std::uint8_t>(value + 0.5);
}

}  // namespace

Ycc ycbcr_from_rgb(const Rgb& pixel) {
    const double r = pixel[0];
    const double g = pixel[1];
    const double b = pixel[2];
    const double y = 16.0 + 0.256773 * r + 0.504097 * g + 0.0979 * b;
    const double r_y = 128.0 + 0.439187 * r - 0.367766 * g - 0.071421 * b;
    const double b_y = 128.0 - 0.148213 * r - 0.290974 * g + 0.439187 * b;
    // Rounded, not truncated: truncation darkens every component by half a level on average, and
    // the receiver's conversion back would add the same again.
    return {nearest_level(y), nearest_level(r_y), nearest_level(b_y)};
}

const Ycc& YccRowCache::pixel(const RgbPicture& picture, std::size_t row, std::size_t n) {
    base::check_invariant(
        row < picture.height && n < picture.width && picture.pixels.size() == picture.width * picture.height,
        "validated image coordinates");
    if (m_row != row) {
        m_converted.resize(picture.width);
        for (std::size_t x = 0; x < picture.width; ++x) {
            m_converted[x] = ycbcr_from_rgb(picture.at(x, row));
        }
        m_row = row;
    }
    return m_converted[n];
}

}  // namespace tessaron::sstv
