/*
 * Rebuilds a path from its iterated components, which already leave out repeated separators.
 */
#include "sstv_template/path_key.hpp"

namespace tessaron::tmpl {

std::filesystem::path path_key(const std::filesystem::path& path) {
    std::filesystem::path key;
    bool first = true;
    for (const std::filesystem::path& component : path) {
        // A trailing slash iterates as an empty last component; "./x" keeps its dot.
        if (component.empty() || (component == "." && !first)) {
            continue;
        }
        key /= component;
        first = false;
    }
    return key;
}

}  // namespace tessaron::tmpl
