/*
 * Trims through a view into `text` and rewrites the string only when the view is shorter.
 */
#include "app/trim_in_place.hpp"

#include "base/white_space.hpp"

namespace tessaron::app {

bool trim_in_place(std::string& text) {
    const std::string_view trimmed = base::trim_white_space(text);
    if (trimmed.size() == text.size()) {
        return false;
    }
    // A separate string is built first, since `trimmed` points into the text being replaced.
    text = std::string(trimmed);
    return true;
}

}  // namespace tessaron::app
