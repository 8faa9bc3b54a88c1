// Reading of KDL numbers: decimal integers and floats, hexadecimal, octal and binary integers, with
// `_` separators. Integers must fit 64 bits; floats must neither overflow nor underflow a double.
#pragma once

#include <string_view>

#include "sstv_template/kdl/document.hpp"

namespace tessaron::tmpl::kdl {

// `text` is a whole bare word that begins like a number; the value is an int64_t or a double.
// Throws Refusal when the word is not a number or the value does not fit.
Value read_number(std::string_view text);

}  // namespace tessaron::tmpl::kdl
