// Separable Lanczos resampling (window 3) of 8-bit RGB pictures, as the transmit frame's stock
// picture is scaled: down the columns first, then along the rows, in 32-bit floating point.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessaron::tmpl {

// sinc(x) · sinc(x / 3) for |x| < 3, else 0; sinc(0) = 1.
float lanczos3(float x);

// Resamples `rgb` (source_width × source_height pixels of 3 bytes, row-major) to
// target_width × target_height. The column pass keeps unclamped float sums; the row pass clamps
// to 0..255 and rounds halves away from zero. All sides must be non-zero.
std::vector<std::uint8_t> resample_lanczos3(std::span<const std::uint8_t> rgb, std::uint32_t source_width,
                                            std::uint32_t source_height, std::uint32_t target_width,
                                            std::uint32_t target_height);

}  // namespace tessaron::tmpl
