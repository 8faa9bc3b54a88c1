// Test support: deterministic pictures to send through the ideal feed.
#pragma once

#include <cstdint>
#include <random>

#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "sstv_rx/decoder/pixel/pixel_map.hpp"

namespace tessaron::rx::testing {

inline sstv::RgbPicture noise_picture(sstv::SstvMode mode, std::uint64_t seed = 7) {
    sstv::RgbPicture picture =
        sstv::RgbPicture::black(sstv::mode_spec(mode).width, sstv::mode_spec(mode).height);
    std::mt19937_64 random(seed);
    for (sstv::Rgb& pixel : picture.pixels) {
        const std::uint64_t bits = random();
        pixel = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                 static_cast<std::uint8_t>(bits >> 16)};
    }
    return picture;
}

// Colour that changes across the columns only and brightness that changes down the rows, inside
// the gamut: what a line carrying one colour difference can reproduce from its neighbours.
inline sstv::RgbPicture column_colour_picture(sstv::SstvMode mode) {
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    sstv::RgbPicture picture = sstv::RgbPicture::black(spec.width, spec.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        for (std::size_t x = 0; x < picture.width; ++x) {
            const auto luma = static_cast<std::uint8_t>(60 + (y * 140) / picture.height);
            const auto cb = static_cast<std::uint8_t>(108 + (x * 40) / picture.width);
            const auto cr = static_cast<std::uint8_t>(148 - (x * 40) / picture.width);
            picture.at(x, y) = ycbcr_to_rgb(luma, cr, cb);
        }
    }
    return picture;
}

// Black with a white bar from column `left` to the right edge: a slanted decode shows as a
// moving edge.
inline sstv::RgbPicture edge_picture(sstv::SstvMode mode, std::size_t left) {
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    sstv::RgbPicture picture = sstv::RgbPicture::black(spec.width, spec.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        for (std::size_t x = left; x < picture.width; ++x) {
            picture.at(x, y) = {255, 255, 255};
        }
    }
    return picture;
}

}  // namespace tessaron::rx::testing
