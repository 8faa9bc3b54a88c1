// The pictures one SVG document refers to, by href ("tessaron-asset:N", "tessaron-rximage:N"),
// shared read-only with whatever draws the document.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sstv_template/renderer/asset.hpp"

namespace tessaron::tmpl {

using ImageRegistry = std::map<std::string, RegisteredImage, std::less<>>;
using SharedImageRegistry = std::shared_ptr<const ImageRegistry>;

struct ResolvedImage {
    ImageKind kind = ImageKind::Png;
    SharedBytes bytes;
};

// The kind and shared bytes registered under `href`; none for any other text. Any thread.
std::optional<ResolvedImage> resolve_image_href(const ImageRegistry& registry, std::string_view href);

}  // namespace tessaron::tmpl
