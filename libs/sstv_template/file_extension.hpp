// File-name extensions as the libraries read them: the text after the last dot, compared
// ignoring ASCII case.
#pragma once

#include <optional>
#include <string_view>

namespace tessaron::tmpl {

// The text after the last dot of `file_name`; none without a dot or when the only dot is the
// first character (".kdl" has no extension).
std::optional<std::string_view> file_name_extension(std::string_view file_name);

// True when `extension` equals `lower_case` (ASCII, lower case) ignoring ASCII case: "KDL", "Kdl".
bool extension_is(std::string_view extension, std::string_view lower_case);

}  // namespace tessaron::tmpl
