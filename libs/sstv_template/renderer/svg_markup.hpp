// The text pieces of the template's SVG document: escaped character data, attributes written as
// ` name="value"` with numbers in their shortest positional form, and colours with their opacity.
#pragma once

#include <string>
#include <string_view>

#include "sstv_template/parser/layer.hpp"

namespace tessaron::tmpl {

// `text` with & < > " ' replaced by their entities; every other byte, control characters included,
// is kept. Safe both as character data and inside a double-quoted attribute.
std::string escape_svg_text(std::string_view text);

// ` name="value"`; the value is written as it is, so it must be escaped already.
void write_attribute(std::string& body, std::string_view name, std::string_view value);

// ` name="number"` in the shortest text that reads back as `value`, never with an exponent.
void write_attribute(std::string& body, std::string_view name, double value);

// "#rrggbb" in lower case.
std::string color_hex(const Color& color);

// The colour under `name`, and `name`-opacity (alpha / 255) unless it is opaque.
void write_color(std::string& body, std::string_view name, const Color& color);

}  // namespace tessaron::tmpl
