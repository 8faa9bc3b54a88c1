/*
 * Splits off and compares file-name extensions without allocating.
 */
#include "sstv_template/file_extension.hpp"

#include <algorithm>

namespace tessaron::tmpl {

std::optional<std::string_view> file_name_extension(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    // Views into `file_name`, which must outlive it. "a.tar.gz" gives "gz"; "a." gives an empty
    // extension, not none.
    return file_name.substr(dot + 1);
}

bool extension_is(std::string_view extension, std::string_view lower_case) {
    return std::ranges::equal(extension, lower_case, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

}  // namespace tessaron::tmpl
