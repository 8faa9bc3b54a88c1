// How the template's paints and turns appear in SVG: solid colours, gradients written once into
// the document's definitions, strokes, and a rotation about the layer's own position.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "sstv_template/error.hpp"
#include "sstv_template/parser/layer.hpp"
#include "sstv_template/renderer/render_context.hpp"

namespace tessaron::tmpl {

// `fill` as a colour, or as "url(#gradientN)" with the gradient appended to the definitions.
void write_fill(RenderContext& context, std::string& body, const Fill& fill);

// A shape's fill ("none" without one), then its stroke colour and width.
[[nodiscard]] std::expected<void, TemplateError> write_fill_and_stroke(RenderContext& context,
                                                                       std::string& body,
                                                                       const std::optional<Fill>& fill,
                                                                       const std::optional<Stroke>& stroke);

// `stroke` and `stroke-width`; only a text layer passes a font size.
[[nodiscard]] std::expected<void, TemplateError> write_stroke(std::string& body, const Stroke& stroke,
                                                              FrameSize frame,
                                                              std::optional<double> font_size);

// "rotate(angle cx cy)" about the position moved by `offset`; nothing for an angle of exactly 0.
[[nodiscard]] std::expected<void, TemplateError> write_rotation(std::string& body, const Position& position,
                                                                FrameSize frame, Point offset,
                                                                std::optional<double> font_size);

}  // namespace tessaron::tmpl
