// The state of writing one composition's SVG document: the definitions and pictures gathered so
// far, the counters behind their ids and hrefs, and what the writer borrows besides the layers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sstv/image/picture.hpp"
#include "sstv_template/renderer/asset.hpp"
#include "sstv_template/renderer/image_registry.hpp"
#include "sstv_template/renderer/layer_bounds.hpp"
#include "sstv_template/renderer/svg_geometry.hpp"
#include "sstv_template/renderer/variable_value.hpp"

namespace tessaron::tmpl {

// The received picture as the PNG a document embeds, at the size it was last drawn at
// (fit_drawn_pictures), kept between renderings by whoever renders many: a new composition of the
// same picture at the same size (a clock tick, a new QSO number) encodes nothing. The picture is
// shared, not copied: read-only, it is the same while it is the same object.
struct EncodedReceivedPicture {
    std::shared_ptr<const sstv::RgbPicture> picture;
    RegisteredImage image;
};

// A template picture of one document: its file's entry and the largest scale it is drawn at.
struct DrawnAsset {
    AssetEntry entry;
    double scale = 0.0;
};

// Borrowed for one rendering.
struct RenderInputs {
    const TemplateVariables& template_variables;
    AssetSource& asset_source;
    std::shared_ptr<const sstv::RgbPicture> received_picture;           // the last received picture, if any
    std::optional<EncodedReceivedPicture>* received_encoded = nullptr;  // where its PNG is kept, if anywhere
};

// One per composition; its counters start at 0, so equal inputs always give the same document.
struct RenderContext {
    RenderContext(std::uint32_t width, std::uint32_t height, RenderInputs inputs)
        : frame{width, height}, render_inputs(inputs) {}

    std::string defs;  // gradients and clip paths, in the order the layers need them
    ImageRegistry images;
    std::map<std::string, std::string, std::less<>> asset_hrefs;  // image path as written → its href
    std::map<std::string, DrawnAsset, std::less<>> drawn_assets;  // a template picture's href → its use
    std::optional<std::string> rximage_href;  // registered unencoded, until fit_drawn_pictures
    double rximage_scale = 0.0;               // the largest scale the received picture is drawn at
    FrameSize frame;
    std::uint64_t next_image = 0;
    std::uint64_t next_gradient = 0;
    std::uint64_t next_clip = 0;
    std::vector<std::size_t> layer_starts;  // where each top-level layer starts in the body
    std::size_t layers_written = 0;         // at any depth, against the bound on layers
    TextSpent text_spent;                   // by the expanded texts so far, against the bounds on text
    RenderInputs render_inputs;
};

}  // namespace tessaron::tmpl
