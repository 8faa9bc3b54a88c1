// Separable Lanczos resampling (window 3) of 8-bit RGB or RGBA pictures, as the transmit frame's
// stock picture and the template's pictures are scaled: down the columns first, then along the
// rows, in 32-bit floating point.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessaron::tmpl {

// sinc(x) · sinc(x / 3) for |x| < 3, else 0; sinc(0) = 1.
float lanczos3(float x);

// Resamples `pixels` (source_width × source_height pixels of `channels` bytes, 3 or 4, row-major)
// to target_width × target_height, every channel alike: alpha is to be premultiplied. The column
// pass keeps unclamped float sums; the row pass clamps to 0..255 and rounds halves away from zero.
// Besides the result it holds one row of source_width float pixels. All sides must be non-zero.
std::vector<std::uint8_t> resample_lanczos3(std::span<const std::uint8_t> pixels, std::uint32_t source_width,
                                            std::uint32_t source_height, std::uint32_t target_width,
                                            std::uint32_t target_height, std::uint8_t channels = 3);

// A part of a target_width × target_height picture: x and y are its top-left corner.
struct ResampleWindow {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The pixels of `window`, which lies within the target and is not empty, as resample_lanczos3 gives
// them, written row by row into `out` (window.width × window.height pixels of `channels` bytes);
// only the source columns and rows its taps reach are read.
void resample_lanczos3_window(std::span<const std::uint8_t> pixels, std::uint32_t source_width,
                              std::uint32_t source_height, std::uint32_t target_width,
                              std::uint32_t target_height, ResampleWindow window, std::span<std::uint8_t> out,
                              std::uint8_t channels = 3);

}  // namespace tessaron::tmpl
