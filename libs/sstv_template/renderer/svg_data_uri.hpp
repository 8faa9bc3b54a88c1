// librsvg has no hook to resolve an href, so the registered pictures travel inside the document
// as data URIs; every other href is emptied, and nothing outside the registry is ever loaded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sstv_template/renderer/image_registry.hpp"

namespace tessaron::tmpl {

// Standard base64 with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// `svg` with the value of every ` href="…"` attribute replaced: a registered href by the data URI
// of its picture ("data:image/png;base64,…", image/jpeg, image/webp), any other by "". Attribute
// values written by the SVG writer hold no raw quotation mark, so the scan is exact.
std::string embed_registered_images(std::string_view svg, const ImageRegistry& registry);

}  // namespace tessaron::tmpl
