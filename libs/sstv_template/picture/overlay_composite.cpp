#include "sstv_template/picture/overlay_composite.hpp"

#include <algorithm>
#include <utility>

#include "base/saturating.hpp"

namespace tessaron::tmpl {

std::expected<sstv::RgbPicture, TemplateError> composite_overlay(const sstv::RgbPicture& background,
                                                                 const RgbaOverlay& overlay) {
    if (background.width != overlay.width || background.height != overlay.height) {
        return std::unexpected(TemplateError::dimension_mismatch());
    }
    const std::size_t count = std::min(background.pixels.size(), overlay.pixels.size());
    std::vector<sstv::Rgb> blended(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Rgba& over = overlay.pixels[i];
        const sstv::Rgb& under = background.pixels[i];
        const unsigned alpha = over[3];
        // What the formula gives at either end, without the arithmetic: most of a template is
        // transparent, and its solid areas are opaque.
        if (alpha == 0) {
            blended[i] = under;
            continue;
        }
        if (alpha == 255) {
            blended[i] = {over[0], over[1], over[2]};
            continue;
        }
        for (std::size_t channel = 0; channel < 3; ++channel) {
            blended[i][channel] = static_cast<std::uint8_t>(
                (over[channel] * alpha + under[channel] * (255 - alpha) + 127) / 255);
        }
    }
    auto picture = sstv::RgbPicture::from_pixels(background.width, background.height, std::move(blended));
    if (!picture) {
        return std::unexpected(TemplateError::from_sstv(picture.error()));
    }
    return std::move(*picture);
}

Rgba straight_from_premultiplied(Rgba premultiplied) {
    const std::uint8_t alpha = premultiplied[3];
    if (alpha == 255) {
        return premultiplied;
    }
    if (alpha == 0) {
        return {0, 0, 0, 0};
    }
    const double k = alpha / 255.0;
    Rgba straight{0, 0, 0, alpha};
    for (std::size_t channel = 0; channel < 3; ++channel) {
        straight[channel] =
            base::saturating_truncate<std::uint8_t>(std::clamp(premultiplied[channel] / k + 0.5, 0.0, 255.0));
    }
    return straight;
}

}  // namespace tessaron::tmpl
