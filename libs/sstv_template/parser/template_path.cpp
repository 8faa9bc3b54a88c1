/*
 * Refuses a reference for a leading separator or a NUL, then walks the rest component by component
 * until one is ".." or none is left.
 */
#include "sstv_template/parser/template_path.hpp"

namespace tessaron::tmpl {

bool is_inside_template_dir(std::string_view reference) {
    if (reference.starts_with('/') || reference.find('\0') != std::string_view::npos) {
        return false;
    }
    while (!reference.empty()) {
        const auto separator = reference.find('/');
        const std::string_view component = reference.substr(0, separator);
        if (component == "..") {
            return false;
        }
        if (separator == std::string_view::npos) {
            break;
        }
        // After "img/" nothing is left, which ends the loop.
        reference.remove_prefix(separator + 1);
    }
    return true;
}

}  // namespace tessaron::tmpl
