// Trimming of Unicode white space (the White_Space property) from UTF-8 text, as user-typed
// call signs and numbers need before they are checked.
#pragma once

#include <string_view>

namespace tessaron::base {

// Whether `code_point` has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// `text` without leading and trailing White_Space code points. Bytes that are not valid UTF-8
// are never white space, so they stay.
std::string_view trim_white_space(std::string_view text);

}  // namespace tessaron::base
