/*
 * Generates a mode's test picture pixel by pixel, row by row, at the size given by its mode
 * specification. The row decides between bars and ramp, and the column alone decides the colour
 * within either.
 */
#include "view_model/test_pattern.hpp"

#include "base/invariant.hpp"

#include <array>
#include <cstddef>

namespace tessaron::app {
namespace {

constexpr std::array<sstv::Rgb, 8> BAR_COLOURS{{
    {255, 255, 255},
    {255, 255, 0},
    {0, 255, 255},
    {0, 255, 0},
    {255, 0, 255},
    {255, 0, 0},
    {0, 0, 255},
    {0, 0, 0},
}};

}  // namespace

sstv::RgbPicture test_pattern(sstv::SstvMode mode) {
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    const std::size_t width = spec.width;
    const std::size_t height = spec.height;
    const std::size_t bar_rows = 2 * height / 3;
    sstv::RgbPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            if (y < bar_rows) {
                // Multiplying before dividing spreads the bars over the full width: at width 320,
                // x = 39 gives 312 / 320 = 0 and x = 40 gives 1. As x stays below width, the index
                // never exceeds 7.
                picture.pixels.push_back(BAR_COLOURS[8 * x / width]);
            } else {
                // Since x is below width, the quotient is at most 255 and the cast loses nothing.
                const auto grey = static_cast<std::uint8_t>(256 * x / width);
                picture.pixels.push_back({grey, grey, grey});
            }
        }
    }
    base::check_invariant(picture.pixels.size() == width * height,
                          "generated pixel count matches the image size");
    return picture;
}

}  // namespace tessaron::app
