// Test support for judging received pictures: a photograph-like scene to send, and the PSNR of a
// received picture against the one that was sent.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "sstv/tx/testing/transmit_pictures.hpp"

namespace tessaron::rx::test {

// Colour ramps across and down with a gentle diagonal wave, scaled to the mode's size.
inline sstv::RgbPicture scene(sstv::SstvMode mode) {
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    return sstv::test::picture_for(mode, [&](std::size_t x, std::size_t y) {
        const double u = static_cast<double>(x) / spec.width;
        const double v = static_cast<double>(y) / spec.height;
        const double wave = std::sin(2.0 * std::numbers::pi * (3.3 * u + 2.1 * v));
        return sstv::Rgb{static_cast<std::uint8_t>(70 + 100 * u + 30 * wave),
                         static_cast<std::uint8_t>(40 + 180 * v),
                         static_cast<std::uint8_t>(200 - 80 * u - 25 * wave)};
    });
}

struct Region {
    std::size_t first_row = 0;
    std::size_t last_columns_left_out = 0;
    std::size_t block = 1;  // compare means of block × block squares
};

// PSNR in dB over RGB of the rows from `first_row` on, compared between block means; the whole
// picture, pixel by pixel, by default.
inline double psnr(const sstv::RgbPicture& sent, const sstv::RgbPicture& received,
                   const Region& region = {}) {
    if (received.width != sent.width || received.height != sent.height) {
        return 0.0;
    }
    double squares = 0.0;
    std::size_t count = 0;
    const std::size_t b = region.block;
    for (std::size_t y = region.first_row; y + b <= sent.height; y += b) {
        for (std::size_t x = 0; x + b + region.last_columns_left_out <= sent.width; x += b) {
            for (std::size_t c = 0; c < 3; ++c) {
                double difference = 0.0;
                for (std::size_t dy = 0; dy < b; ++dy) {
                    for (std::size_t dx = 0; dx < b; ++dx) {
                        difference += static_cast<double>(sent.at(x + dx, y + dy)[c]) -
                                      static_cast<double>(received.at(x + dx, y + dy)[c]);
                    }
                }
                difference /= static_cast<double>(b * b);
                squares += difference * difference;
                ++count;
            }
        }
    }
    return 10.0 * std::log10(255.0 * 255.0 /
                             std::max(squares / static_cast<double>(std::max<std::size_t>(count, 1)), 1e-9));
}

}  // namespace tessaron::rx::test
