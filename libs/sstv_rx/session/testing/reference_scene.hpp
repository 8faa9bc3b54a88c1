// Test and tool support: the reference picture the receive measurements send, photograph-like
// (smooth colour ramps and soft round shapes, nothing sharper than a few pixels), so that the
// PSNR of a round trip measures the receiver rather than the bandwidth of the mode.
#pragma once

#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tessaron::rx::testing {

inline sstv::RgbPicture reference_scene(sstv::SstvMode mode) {
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    sstv::RgbPicture picture = sstv::RgbPicture::black(spec.width, spec.height);
    const auto channel = [](double value) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    };
    for (std::size_t y = 0; y < picture.height; ++y) {
        for (std::size_t x = 0; x < picture.width; ++x) {
            const double u = static_cast<double>(x) / static_cast<double>(picture.width);
            const double v = static_cast<double>(y) / static_cast<double>(picture.height);
            // A warm sun and a cool disc, each fading out over a tenth of the picture.
            const double sun = std::clamp((0.22 - std::hypot(u - 0.3, v - 0.35)) / 0.1, 0.0, 1.0);
            const double disc = std::clamp((0.2 - std::hypot(u - 0.72, v - 0.65)) / 0.1, 0.0, 1.0);
            const double wave = std::sin(6.0 * u + 4.0 * v);
            picture.at(x, y) = {channel(60 + 120 * u + 20 * wave + 90 * sun - 30 * disc),
                                channel(50 + 150 * v + 60 * sun + 40 * disc),
                                channel(190 - 100 * u - 15 * wave - 80 * sun + 50 * disc)};
        }
    }
    return picture;
}

}  // namespace tessaron::rx::testing
