#include "sstv_template/renderer/image_registry.hpp"

namespace tessaron::tmpl {

std::optional<ResolvedImage> resolve_image_href(const ImageRegistry& registry, std::string_view href) {
    const auto found = registry.find(href);
    // A picture registered but never encoded names nothing.
    if (found == registry.end() || found->second.bytes == nullptr) {
        return std::nullopt;
    }
    return ResolvedImage{found->second.kind, found->second.bytes};
}

}  // namespace tessaron::tmpl
