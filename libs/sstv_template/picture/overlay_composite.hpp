// The last step of a composition: the rendered template, in straight alpha, blended over the
// fitted stock picture into the frame that is sent. Integer arithmetic only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "sstv/image/picture.hpp"
#include "sstv_template/error.hpp"

namespace tessaron::tmpl {

using Rgba = std::array<std::uint8_t, 4>;

// The template rendered at the frame size: width × height straight-alpha pixels, row-major.
struct RgbaOverlay {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Rgba> pixels;
};

// Each channel becomes (o·a + b·(255 − a) + 127) / 255, truncated: alpha 255 gives the overlay,
// alpha 0 the background exactly. Fails with DimensionMismatch when the sizes differ, and with
// the picture checks (EmptyImage, ImageSizeOverflow, InvalidPixelCount) when either input holds
// fewer than width × height pixels. Neither input changes.
[[nodiscard]] std::expected<sstv::RgbPicture, TemplateError> composite_overlay(
    const sstv::RgbPicture& background, const RgbaOverlay& overlay);

// straight_from_premultiplied for an alpha of 1 to 254.
Rgba straight_from_partially_covered(Rgba premultiplied);

// A premultiplied pixel in straight alpha: alpha 255 keeps its colour, alpha 0 gives black, any
// other alpha a divides each channel by a / 255 and rounds, clamped to 255. Inline: it runs for
// every pixel of a frame, most of them at either end.
inline Rgba straight_from_premultiplied(Rgba premultiplied) {
    if (premultiplied[3] == 255) {
        return premultiplied;
    }
    if (premultiplied[3] == 0) {
        return {0, 0, 0, 0};
    }
    return straight_from_partially_covered(premultiplied);
}

}  // namespace tessaron::tmpl
