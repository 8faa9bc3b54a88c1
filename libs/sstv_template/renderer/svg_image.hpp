// Picture layers in the SVG document: each template file and the received picture registered once
// per rendering under a "tessaron-KIND:N" href, and the <image> element with its fit and clip.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "sstv_template/error.hpp"
#include "sstv_template/parser/layer.hpp"
#include "sstv_template/renderer/render_context.hpp"

namespace tessaron::tmpl {

// A new href "tessaron-{kind}:{next_image}" under which `image` is kept.
std::string register_image(RenderContext& context, std::string_view kind, RegisteredImage image);

// An image layer; the file is loaded and decoded on its first use in this rendering only.
[[nodiscard]] std::expected<void, TemplateError> write_image_layer(RenderContext& context, std::string& body,
                                                                   const ImageLayer& layer, Point offset);

// An rximage layer; the received picture is PNG-encoded on its first use in this rendering only.
[[nodiscard]] std::expected<void, TemplateError> write_rximage_layer(RenderContext& context,
                                                                     std::string& body,
                                                                     const RxImageLayer& layer, Point offset);

}  // namespace tessaron::tmpl
