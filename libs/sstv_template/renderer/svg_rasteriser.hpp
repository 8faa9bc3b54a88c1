// Draws a template's SVG document onto a transparent canvas of the frame size with librsvg and
// cairo, and hands the pixels back in straight alpha, ready to lay over the stock picture.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sstv_template/error.hpp"
#include "sstv_template/picture/overlay_composite.hpp"
#include "sstv_template/renderer/image_registry.hpp"
#include "sstv_template/renderer/text_baseline.hpp"

namespace tessaron::tmpl {

// One per compose thread: it keeps the font extents it has measured, the last document it drew
// with its drawing, so that a composition in which nothing shown changed (a QSO number the template
// does not show) draws nothing again, and the bottom layers that two documents in a row shared,
// drawn alone, so that the next document with the same bottom draws only the layers above them.
class SvgRasteriser {
  public:
    // `svg` drawn at width × height, one SVG unit per pixel, lent until the next call. Pictures
    // come only from `images` (registered hrefs become data URIs, every other href is emptied).
    // `layer_edges` (SvgDocument::layer_edges), when given, are where each top-level layer starts
    // in `svg`, bottom first, and where the last one ends; without them the document is drawn as
    // one. Fails with InvalidSvg when librsvg refuses or cannot draw the document, and with
    // RenderDimensions when cairo refuses a canvas of that size. Bad input never leaves the
    // rasteriser unusable.
    [[nodiscard]] std::expected<const RgbaOverlay*, TemplateError> render(
        std::string_view svg, const ImageRegistry& images, std::uint32_t width, std::uint32_t height,
        std::span<const std::size_t> layer_edges = {});

    // Draws a one-pixel document holding a text and a picture, so that the libraries behind the
    // rasteriser (fontconfig and the font map, the picture loaders) set themselves up now, when
    // the compose thread starts, instead of in its first composition.
    void prepare();

  private:
    struct Drawing {
        std::string svg;
        std::vector<std::size_t> layer_edges;
        ImageRegistry images;  // holds the pictures' bytes, so that their addresses stay theirs
        RgbaOverlay overlay;
    };

    // Bottom layers drawn alone, in cairo's premultiplied words: a document whose text starts with
    // `head_and_layers` at one of its layer edges, with the same head, closing text and pictures,
    // is these pixels with its layers above drawn over them.
    struct Underlay {
        std::string head_and_layers;
        std::size_t head_size = 0;
        std::string closing;
        ImageRegistry images;
        RgbaOverlay premultiplied;
    };

    [[nodiscard]] std::optional<std::size_t> layers_under(std::string_view svg,
                                                          std::span<const std::size_t> edges,
                                                          const ImageRegistry& images, std::uint32_t width,
                                                          std::uint32_t height) const;
    [[nodiscard]] std::size_t layers_shared_with_last(std::string_view svg,
                                                      std::span<const std::size_t> edges,
                                                      const ImageRegistry& images, std::uint32_t width,
                                                      std::uint32_t height) const;
    std::expected<RgbaOverlay, TemplateError> paint(std::string_view svg, const ImageRegistry& images,
                                                    std::uint32_t width, std::uint32_t height,
                                                    const std::vector<Rgba>* under);

    TextBaselines m_baselines;
    std::optional<Drawing> m_last;
    std::optional<Underlay> m_underlay;
};

}  // namespace tessaron::tmpl
