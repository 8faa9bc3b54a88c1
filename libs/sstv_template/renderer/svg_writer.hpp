// Writes a template's layers as the text of one SVG document whose user space is the transmit
// frame, one unit per pixel. Nothing is drawn, decoded or measured here: the SVG reader lays out
// the text and scales the registered pictures.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sstv_template/error.hpp"
#include "sstv_template/parser/layer.hpp"
#include "sstv_template/renderer/image_registry.hpp"
#include "sstv_template/renderer/render_context.hpp"

namespace tessaron::tmpl {

// Appends `layers`, bottom first, moved by `offset` (the groups around them). Each layer is held
// to the bounds of layer_bounds.hpp before it is written. The first failure stops the writing; the
// body and context are then only fit to be thrown away. Compose thread.
[[nodiscard]] std::expected<void, TemplateError> write_svg_layers(RenderContext& context, std::string& body,
                                                                  std::span<const Layer> layers,
                                                                  Point offset = {});

struct SvgDocument {
    std::string text;
    SharedImageRegistry images;  // what the document's hrefs name, for as long as it is drawn
    // Where each top-level layer starts in `text`, bottom first, and where the last one ends.
    std::vector<std::size_t> layer_edges;
};

// The root element around the definitions and `body`; the context's pictures move into the result.
SvgDocument assemble_svg_document(RenderContext&& context, std::string_view body);

}  // namespace tessaron::tmpl
