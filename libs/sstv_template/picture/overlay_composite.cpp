#include "sstv_template/picture/overlay_composite.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "base/saturating.hpp"

namespace tessaron::tmpl {
namespace {

// Whether the four pixels from `pixels` on are all transparent, their alpha bytes tested as words.
bool four_transparent(const Rgba* pixels) {
    std::uint64_t words[2];
    std::memcpy(words, pixels, sizeof words);
    return ((words[0] | words[1]) & 0xFF000000'FF000000ULL) == 0;
}

// `over` blended onto `pixel`. What the formula gives at either end, without the arithmetic: most
// of a template is transparent, and its solid areas are opaque.
void blend(const Rgba& over, sstv::Rgb& pixel) {
    const unsigned alpha = over[3];
    if (alpha == 0) {
        return;
    }
    if (alpha == 255) {
        pixel = {over[0], over[1], over[2]};
        return;
    }
    for (std::size_t channel = 0; channel < 3; ++channel) {
        pixel[channel] =
            static_cast<std::uint8_t>((over[channel] * alpha + pixel[channel] * (255 - alpha) + 127) / 255);
    }
}

// The straight channel of every premultiplied value (the low byte) at every alpha (the high one),
// computed once: the division in double precision costs more than the rest of a frame's pixels.
using StraightTable = std::array<std::uint8_t, 256 * 256>;

const StraightTable& straight_table() {
    static const auto table = [] {
        auto values = std::make_unique<StraightTable>();
        for (std::size_t alpha = 1; alpha < 256; ++alpha) {
            const double k = static_cast<double>(alpha) / 255.0;
            for (std::size_t value = 0; value < 256; ++value) {
                (*values)[alpha << 8 | value] = base::saturating_truncate<std::uint8_t>(
                    std::clamp(static_cast<double>(value) / k + 0.5, 0.0, 255.0));
            }
        }
        return values;
    }();
    return *table;
}

}  // namespace

std::expected<sstv::RgbPicture, TemplateError> composite_overlay(const sstv::RgbPicture& background,
                                                                 const RgbaOverlay& overlay) {
    if (background.width != overlay.width || background.height != overlay.height) {
        return std::unexpected(TemplateError::dimension_mismatch());
    }
    const std::size_t count = std::min(background.pixels.size(), overlay.pixels.size());
    std::vector<sstv::Rgb> blended(background.pixels.begin(),
                                   background.pixels.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t i = 0; i < count;) {
        if (i + 4 <= count && four_transparent(&overlay.pixels[i])) {
            i += 4;
            continue;
        }
        blend(overlay.pixels[i], blended[i]);
        ++i;
    }
    auto picture = sstv::RgbPicture::from_pixels(background.width, background.height, std::move(blended));
    if (!picture) {
        return std::unexpected(TemplateError::from_sstv(picture.error()));
    }
    return std::move(*picture);
}

Rgba straight_from_partially_covered(Rgba premultiplied) {
    const StraightTable& table = straight_table();
    const std::size_t row = std::size_t{premultiplied[3]} << 8;
    return {table[row | premultiplied[0]], table[row | premultiplied[1]], table[row | premultiplied[2]],
            premultiplied[3]};
}

}  // namespace tessaron::tmpl
