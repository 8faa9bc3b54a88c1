// Draws a template's layers over the fitted background into the frame that is sent: the layers
// become one SVG document of the background's size, rasterised on a transparent canvas and blended
// over the background. The background never enters the document and the overlay is never resized.
#pragma once

#include <expected>
#include <span>

#include "sstv/image/picture.hpp"
#include "sstv_template/error.hpp"
#include "sstv_template/parser/layer.hpp"
#include "sstv_template/renderer/font_check.hpp"
#include "sstv_template/renderer/render_context.hpp"
#include "sstv_template/renderer/svg_rasteriser.hpp"

namespace tessaron::tmpl {

// The template pictures reach the rasteriser decoded by our codecs at the size they are drawn at
// (fit_drawn_pictures). Fails with RenderDimensions for a background no canvas can hold,
// FontUnavailable for a family `fonts` lacks, the SVG writer's errors, ImageProcessing for a
// template picture that does not decode, InvalidSvg when the rasteriser refuses the document, and
// the compositing errors. Compose thread.
[[nodiscard]] std::expected<sstv::RgbPicture, TemplateError> draw_template_frame(
    const sstv::RgbPicture& background, std::span<const Layer> layers, RenderInputs inputs,
    const FontDatabase& fonts, SvgRasteriser& rasteriser);

}  // namespace tessaron::tmpl
