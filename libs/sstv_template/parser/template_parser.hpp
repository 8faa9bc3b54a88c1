// Turns the text of a transmit template, a KDL 2.0 document, into its validated layer model. Parsing
// is strict: the first mistake stops it with the one message that explains it, and nothing partial
// is returned.
#pragma once

#include <expected>
#include <string_view>

#include "sstv_template/error.hpp"
#include "sstv_template/parser/layer.hpp"

namespace tessaron::tmpl {

// InvalidKdl for a syntax error (groups nested too deep included); InvalidTemplate with the first
// mistake's message otherwise. A pure function of the text; any thread.
[[nodiscard]] std::expected<Template, TemplateError> parse_template(std::string_view text);

}  // namespace tessaron::tmpl
