// Template pictures handed to the rasteriser at the size they are drawn at: a 12-megapixel logo
// drawn 200 pixels wide becomes a picture of about 200 pixels once per template revision, so that
// librsvg decodes and scales a small picture in every composition instead of the whole file.
// Every template picture is decoded by our own codecs, with their memory limit and colours. The
// received picture is encoded only here, likewise at the size it is drawn at.
#pragma once

#include <expected>
#include <string>

#include "sstv_template/error.hpp"
#include "sstv_template/parser/layer.hpp"
#include "sstv_template/picture/image_codec.hpp"
#include "sstv_template/renderer/render_context.hpp"

namespace tessaron::tmpl {

// How many frame pixels one picture pixel covers, at most along either side, when a picture of
// `picture` pixels is drawn into `box` with `fit`; rotation and group offsets keep sizes.
double drawn_scale(const LayerBox& box, ImageDimensions picture, Fit fit);

// The size a picture of `native` pixels is handed over at when drawn at most `scale` times its
// size: never larger than `native`, its shorter side at least the drawn one, and its longer side
// set from that one, so that its proportions differ from the native ones by less than half a pixel
// wherever it is drawn.
ImageDimensions fitted_picture_size(ImageDimensions native, double scale);

// Notes that the picture registered under `href` is drawn `scale` times its size, when it is a
// template picture or the received one; the rasteriser gets it at the largest scale noted.
void note_drawn_scale(RenderContext& context, const std::string& href, double scale);

// Replaces every template picture of the document with one decoded, resampled with Lanczos3
// (alpha premultiplied) and encoded as PNG at fitted_picture_size for its largest scale, kept in
// its entry for later compositions, and encodes the received picture as PNG at its fitted size
// (kept where the render inputs keep it). Fails with ImageProcessing when a picture does not decode
// or encode.
// Compose thread.
[[nodiscard]] std::expected<void, TemplateError> fit_drawn_pictures(RenderContext& context);

}  // namespace tessaron::tmpl
