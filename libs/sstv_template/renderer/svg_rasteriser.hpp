// Draws a template's SVG document onto a transparent canvas of the frame size with librsvg and
// cairo, and hands the pixels back in straight alpha, ready to lay over the stock picture.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "sstv_template/error.hpp"
#include "sstv_template/picture/overlay_composite.hpp"
#include "sstv_template/renderer/image_registry.hpp"
#include "sstv_template/renderer/text_baseline.hpp"

namespace tessaron::tmpl {

// One per compose thread: it keeps the font extents it has measured, and the last document it drew
// with its drawing, so that a composition in which nothing shown changed (a QSO number the template
// does not show) draws nothing again.
class SvgRasteriser {
  public:
    // `svg` drawn at width × height, one SVG unit per pixel, lent until the next call. Pictures
    // come only from `images` (registered hrefs become data URIs, every other href is emptied).
    // Fails with InvalidSvg when librsvg refuses or cannot draw the document, and with
    // RenderDimensions when cairo refuses a canvas of that size. Bad input never leaves the
    // rasteriser unusable.
    [[nodiscard]] std::expected<const RgbaOverlay*, TemplateError> render(std::string_view svg,
                                                                          const ImageRegistry& images,
                                                                          std::uint32_t width,
                                                                          std::uint32_t height);

    // Draws a one-pixel document holding a text and a picture, so that the libraries behind the
    // rasteriser (fontconfig and the font map, the picture loaders) set themselves up now, when
    // the compose thread starts, instead of in its first composition.
    void prepare();

  private:
    struct Drawing {
        std::string svg;
        ImageRegistry images;  // holds the pictures' bytes, so that their addresses stay theirs
        RgbaOverlay overlay;
    };

    std::expected<RgbaOverlay, TemplateError> draw(std::string_view svg, const ImageRegistry& images,
                                                   std::uint32_t width, std::uint32_t height);

    TextBaselines m_baselines;
    std::optional<Drawing> m_last;
};

}  // namespace tessaron::tmpl
