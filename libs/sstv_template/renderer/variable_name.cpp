/*
 * Checks a dotted name one segment at a time, without allocating. The character tests compare
 * plain ASCII ranges, so the locale has no influence and the bytes of other UTF-8 characters are
 * refused.
 */
#include "sstv_template/renderer/variable_name.hpp"

namespace tessaron::tmpl {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_valid_segment(std::string_view segment) {
    if (segment.empty() || !(is_ascii_letter(segment.front()) || segment.front() == '_')) {
        return false;
    }
    for (char c : segment.substr(1)) {
        if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '_')) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_valid_variable_name(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    while (true) {
        const auto dot = name.find('.');
        // Without a dot, substr takes the whole rest as the last segment.
        if (!is_valid_segment(name.substr(0, dot))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        // For "a." this leaves an empty rest, which the next round refuses as an empty segment.
        name.remove_prefix(dot + 1);
    }
}

}  // namespace tessaron::tmpl
