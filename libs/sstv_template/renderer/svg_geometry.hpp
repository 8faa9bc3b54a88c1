// Template lengths and layer boxes in frame pixels: (fw) and (fh) scale with the frame, (em) with a
// text layer's font size, and an anchor names which point of a box sits on its position.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "sstv_template/error.hpp"
#include "sstv_template/parser/layer.hpp"
#include "sstv_template/picture/image_codec.hpp"

namespace tessaron::tmpl {

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct LayerBox {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const LayerBox&, const LayerBox&) = default;
};

struct Point {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

// `value` itself, or RenderDimensions(RENDER_GEOMETRY_NOT_FINITE) for an infinity or NaN.
[[nodiscard]] std::expected<double, TemplateError> finite_geometry(double value);

// Pixels of `length`. Only a text layer has a font size; (em) without one is InvalidTemplate.
[[nodiscard]] std::expected<double, TemplateError> resolve_length(const Length& length, FrameSize frame,
                                                                  std::optional<double> font_size);

// The position's x and y in pixels, without the anchor shift.
[[nodiscard]] std::expected<Point, TemplateError> resolve_point(const Position& position, FrameSize frame,
                                                                std::optional<double> font_size);

// The box of a rect, ellipse or picture layer, moved by the offset of the groups around it. A
// missing dimension follows the picture's proportions; shapes pass no picture and need both.
[[nodiscard]] std::expected<LayerBox, TemplateError> resolve_layer_box(const LayerSize& size,
                                                                       const Position& position,
                                                                       FrameSize frame,
                                                                       std::optional<ImageDimensions> picture,
                                                                       Point offset);

}  // namespace tessaron::tmpl
