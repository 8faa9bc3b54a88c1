/*
 * Writes picture layers as image elements that refer to their pictures by short internal hrefs
 * instead of carrying the data. A layer first obtains its picture's href and natural size,
 * registering the picture on first use, then the shared element writer resolves the box, notes the
 * drawn scale, and adds clip and rotation. The render context holds the registry, the lookup
 * tables and the counters, so layers of one composition share pictures and must use the same
 * context. The received picture is registered with its size but without bytes; these have to be
 * filled in before the document is embedded.
 */
#include "sstv_template/renderer/svg_image.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "sstv_template/picture/image_codec.hpp"
#include "sstv_template/renderer/asset_fit.hpp"
#include "sstv_template/renderer/svg_markup.hpp"
#include "sstv_template/renderer/svg_paint.hpp"

namespace tessaron::tmpl {
namespace {

// What a layer needs to know of a picture: the href to write and the natural size, from which a
// missing side and the drawn scale are worked out.
struct PictureRef {
    std::string href;
    ImageDimensions size;
};

// The href must already be registered in this context, since at() throws for an unknown key. The
// callers pass only hrefs they stored after registering.
PictureRef registered(const RenderContext& context, const std::string& href) {
    const RegisteredImage& image = context.images.at(href);
    return {href, {image.width, image.height}};
}

[[nodiscard]] std::expected<PictureRef, TemplateError> asset_picture(RenderContext& context,
                                                                     const std::string& path) {
    // The key is the path as written in the template, so two spellings of one file are loaded and
    // registered separately.
    if (const auto known = context.asset_hrefs.find(path); known != context.asset_hrefs.end()) {
        return registered(context, known->second);
    }
    // The outcome is one of three: missing, failed with a message, or an entry. Missing and failed
    // become different errors, both naming the path.
    AssetLoadOutcome outcome = context.render_inputs.asset_source.load(path);
    if (std::holds_alternative<AssetMissing>(outcome)) {
        return std::unexpected(TemplateError::asset_not_found(path));
    }
    if (auto* failure = std::get_if<AssetReadFailure>(&outcome)) {
        return std::unexpected(TemplateError::asset_load(path, std::move(failure->message)));
    }
    // Refers into outcome, which therefore has to stay alive until the entry is copied into
    // drawn_assets below.
    const AssetEntry& entry = std::get<AssetEntry>(outcome);
    auto image = decode_template_asset(entry, path);
    if (!image) {
        return std::unexpected(image.error());
    }
    // Taken before the image is moved into the registry.
    const ImageDimensions size{image->width, image->height};
    std::string href = register_image(context, "asset", std::move(*image));
    // Stored only after loading and decoding succeeded, so a path found here always has a
    // registered picture.
    context.asset_hrefs.emplace(path, href);
    // The scale starts at 0, below that of any drawn layer, and the entry is kept beside it for
    // the later fitting to the drawn size.
    context.drawn_assets.emplace(href, DrawnAsset{entry, 0.0});
    return PictureRef{std::move(href), size};
}

[[nodiscard]] std::expected<PictureRef, TemplateError> received_picture(RenderContext& context) {
    // Later rximage layers reuse the one href, so the picture is registered once however often it
    // is drawn.
    if (context.rximage_href) {
        return registered(context, *context.rximage_href);
    }
    const sstv::RgbPicture* picture = context.render_inputs.received_picture.get();
    if (picture == nullptr) {
        return std::unexpected(TemplateError::missing_received_image());
    }
    constexpr std::size_t PNG_SIDE_LIMIT = std::numeric_limits<std::uint32_t>::max();
    // Both sides are tested before the casts, as narrowing would wrap: 4294967297 would become 1.
    if (picture->width > PNG_SIDE_LIMIT) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_RECEIVED_WIDTH_EXCEEDS_PNG));
    }
    if (picture->height > PNG_SIDE_LIMIT) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_RECEIVED_HEIGHT_EXCEEDS_PNG));
    }
    const auto width = static_cast<std::uint32_t>(picture->width);
    const auto height = static_cast<std::uint32_t>(picture->height);
    // Encoded once the largest size it is drawn at is known (fit_drawn_pictures).
    context.rximage_href =
        register_image(context, "rximage", RegisteredImage{nullptr, width, height, ImageKind::Png});
    return PictureRef{*context.rximage_href, {width, height}};
}

// "meet" shows the whole picture centred in the box, "slice" fills the box and cuts off the
// overhang, and "none" stretches each axis on its own. Contain and Preserve give the same result
// here.
std::string_view aspect_ratio(Fit fit) {
    switch (fit) {
        case Fit::Contain:
        case Fit::Preserve:
            return "xMidYMid meet";
        case Fit::Cover:
            return "xMidYMid slice";
        case Fit::Stretch:
            return "none";
    }
    return "xMidYMid meet";
}

// The clip path's definition, when the layer needs one; its id, or empty.
std::string append_clip(RenderContext& context, const LayerBox& box, std::optional<ClipShape> clip,
                        std::optional<double> radius) {
    // No definition is written and no number used up when the layer has neither a shape nor a
    // corner radius.
    if (!clip && !radius) {
        return {};
    }
    std::string id = "clip" + std::to_string(context.next_clip++);
    std::string& defs = context.defs;
    defs += "<clipPath";
    write_attribute(defs, "id", id);
    defs += '>';
    // The definition sets no clipPathUnits, so SVG reads its coordinates in the user space of the
    // clipped element, and the box's pixels can be used directly.
    const double cx = box.x + box.width * 0.5;
    const double cy = box.y + box.height * 0.5;
    // A circle or ellipse takes precedence over a radius. The circle uses the shorter side: a 100
    // by 60 box gets r = 30, while the ellipse gets 50 and 30.
    if (clip == ClipShape::Circle) {
        defs += "<circle";
        write_attribute(defs, "cx", cx);
        write_attribute(defs, "cy", cy);
        write_attribute(defs, "r", std::min(box.width, box.height) * 0.5);
    } else if (clip == ClipShape::Ellipse) {
        defs += "<ellipse";
        write_attribute(defs, "cx", cx);
        write_attribute(defs, "cy", cy);
        write_attribute(defs, "rx", box.width * 0.5);
        write_attribute(defs, "ry", box.height * 0.5);
    } else {
        defs += "<rect";
        write_attribute(defs, "x", box.x);
        write_attribute(defs, "y", box.y);
        write_attribute(defs, "width", box.width);
        write_attribute(defs, "height", box.height);
        write_attribute(defs, "rx", *radius);
        write_attribute(defs, "ry", *radius);
    }
    defs += "/></clipPath>";
    return id;
}

// Box and radius are resolved before the element is opened, so their errors add nothing to the
// body. A failing rotation comes after that and leaves an unfinished element, so the body is
// usable only on success.
[[nodiscard]] std::expected<void, TemplateError> write_image_element(
    RenderContext& context, std::string& body, const Position& position, const LayerSize& size,
    std::optional<ClipShape> clip, Point offset, const PictureRef& picture) {
    const auto box = resolve_layer_box(size, position, context.frame, picture.size, offset);
    if (!box) {
        return std::unexpected(box.error());
    }
    // Recorded for each layer that draws the picture, because the size it is finally encoded at
    // depends on its largest use.
    note_drawn_scale(context, picture.href, drawn_scale(*box, picture.size, size.fit));
    std::optional<double> radius;
    if (size.radius) {
        const auto resolved = resolve_length(*size.radius, context.frame, std::nullopt);
        if (!resolved) {
            return std::unexpected(resolved.error());
        }
        radius = *resolved;
    }
    body += "<image";
    write_attribute(body, "href", escape_svg_text(picture.href));
    write_attribute(body, "x", box->x);
    write_attribute(body, "y", box->y);
    write_attribute(body, "width", box->width);
    write_attribute(body, "height", box->height);
    write_attribute(body, "preserveAspectRatio", aspect_ratio(size.fit));
    // The definition goes to the context's defs, and the element only refers to it by id.
    if (const std::string id = append_clip(context, *box, clip, radius); !id.empty()) {
        write_attribute(body, "clip-path", "url(#" + id + ")");
    }
    // Written on the element itself, so the clip turns together with the picture.
    if (auto rotated = write_rotation(body, position, context.frame, offset, std::nullopt); !rotated) {
        return rotated;
    }
    body += "/>";
    return {};
}

}  // namespace

// One counter serves all kinds, so a number is not repeated within a document: an asset may get
// "tessaron-asset:0" and the received picture then "tessaron-rximage:1".
std::string register_image(RenderContext& context, std::string_view kind, RegisteredImage image) {
    std::string href = "tessaron-" + std::string(kind) + ":" + std::to_string(context.next_image++);
    context.images.insert_or_assign(href, std::move(image));
    return href;
}

// The picture is obtained before anything is written, so a missing or undecodable file leaves the
// body untouched.
std::expected<void, TemplateError> write_image_layer(RenderContext& context, std::string& body,
                                                     const ImageLayer& layer, Point offset) {
    const auto picture = asset_picture(context, layer.path);
    if (!picture) {
        return std::unexpected(picture.error());
    }
    return write_image_element(context, body, layer.position, layer.size, layer.clip, offset, *picture);
}

// Differs from an image layer only in where the picture comes from; a composition without a
// received picture fails here.
std::expected<void, TemplateError> write_rximage_layer(RenderContext& context, std::string& body,
                                                       const RxImageLayer& layer, Point offset) {
    const auto picture = received_picture(context);
    if (!picture) {
        return std::unexpected(picture.error());
    }
    return write_image_element(context, body, layer.position, layer.size, layer.clip, offset, *picture);
}

}  // namespace tessaron::tmpl
