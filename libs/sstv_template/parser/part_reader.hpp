// Readers for the parts a layer is made of: colours, keywords, positions, sizes, fills with their
// gradient stops, strokes and clips. Each refuses with the message a template author sees.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "sstv_template/kdl/document.hpp"
#include "sstv_template/parser/layer.hpp"
#include "sstv_template/parser/node_reader.hpp"

namespace tessaron::tmpl::parser {

// "#RRGGBB" (opaque) or "#RRGGBBAA", hexadecimal digits of either case.
Color parse_color(std::string_view text);

Fit parse_fit(std::string_view text);
FontStyle parse_font_style(std::string_view text);

// A `position`, `start` or `end` node; the form decides which properties it may carry.
Position parse_position(const kdl::Node& node, PositionForm form);

LayerSize parse_size(const kdl::Node& node, SizeRule rule);

Fill parse_fill(const kdl::Node& node);

// The `stop` children of a gradient fill: two or more, offsets in [0, 1] that never decrease.
std::vector<GradientStop> parse_gradient_stops(const Children& children);

Stroke parse_stroke(const kdl::Node& node);

// The optional `clip` child of an image or rximage; a clipped layer must not round its corners.
std::optional<ClipShape> parse_clip(const Children& children, bool radius_present);

}  // namespace tessaron::tmpl::parser
