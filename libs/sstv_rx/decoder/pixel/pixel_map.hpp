// How a pixel's mean frequency becomes a level, and how luminance and colour differences become
// RGB on the receive side.
#pragma once

#include <cstdint>

#include "sstv/image/picture.hpp"

namespace tessaron::rx {

// The level 0 … 255 of a mean frequency in Hz, rounded to whole hertz first (halves up, 0 at or
// below 0 Hz). Standard modes map 1,500 Hz to 0 and 2,300 Hz to 255; narrow modes 2,044 Hz to 0.
std::uint8_t pixel_level(double mean_hz, bool narrow);

// Y′ = (Y − 16) × 1.164457 plus the colour differences, each component rounded to the nearest
// level and clamped to 0 … 255.
sstv::Rgb ycbcr_to_rgb(std::uint8_t y, std::uint8_t red_diff, std::uint8_t blue_diff);

}  // namespace tessaron::rx
