// Reading of KDL quoted and raw strings, single-line and multi-line, into their values: escapes,
// whitespace escapes, newline normalisation and the dedent of multi-line strings by the closing line.
#pragma once

#include <string>

#include "sstv_template/kdl/cursor.hpp"

namespace tessaron::tmpl::kdl {

// The cursor stands on the opening `"`; it ends past the closing quote.
std::string read_quoted_string(Cursor& cursor);

// The cursor stands on the first `#` of `#"…"#`, `##"…"##` or their multi-line forms.
std::string read_raw_string(Cursor& cursor);

}  // namespace tessaron::tmpl::kdl
