// How picture pixels become tones: the frequency of a pixel value and the conversion of RGB rows
// to (Y, R−Y, B−Y) bytes, kept for one row at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sstv/image/picture.hpp"

namespace tessaron::sstv {

// 1,500 + v × 800 ÷ 255 Hz rounded to the nearest hertz (1,500 to 2,300 Hz), the scale other
// encoders send and other decoders read: on 256 steps white went out 4 Hz low and every level
// squeezed toward black. 2,044 + v Hz for the narrow-band modes.
constexpr std::uint32_t pixel_frequency_hz(std::uint8_t value, bool narrow) {
    return narrow ? 2044U + value : 1500U + (value * 800U + 127U) / 255U;
}

// Y, R−Y and B−Y bytes of one pixel, in that order.
using Ycc = std::array<std::uint8_t, 3>;

// Computed in double precision, terms added in order, rounded to the nearest level and clamped to
// 0…255: white gives (235, 128, 128), black (16, 128, 128).
Ycc ycbcr_from_rgb(const Rgb& pixel);

// The converted form of the one row last asked for. The scans of a line group ask for their rows
// in order, so each row is converted once.
class YccRowCache {
  public:
    // Pixel `n` of row `row` of `picture`, converting the row when it is not the cached one.
    // Coordinates outside the picture are a broken invariant ("validated image coordinates").
    const Ycc& pixel(const RgbPicture& picture, std::size_t row, std::size_t n);

  private:
    std::optional<std::size_t> m_row;
    std::vector<Ycc> m_converted;
};

}  // namespace tessaron::sstv
