/*
 * Turns a background and a list of layers into one finished picture, with each step able to end
 * the call with its own error. The background's sides are narrowed to 32 bits and bounded first,
 * since those numbers size the render context, the canvas and the final pixel-count check. The
 * fonts are then checked, the layers written into an SVG body, the pictures fitted, and the
 * assembled document rasterised and laid over the background.
 */
#include "sstv_template/renderer/template_frame.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "sstv_template/picture/overlay_composite.hpp"
#include "sstv_template/renderer/asset_fit.hpp"
#include "sstv_template/renderer/svg_writer.hpp"

namespace tessaron::tmpl {
namespace {

struct RenderSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

[[nodiscard]] std::expected<RenderSize, TemplateError> render_size(const sstv::RgbPicture& background) {
    constexpr std::size_t MAX_SIDE = std::numeric_limits<std::uint32_t>::max();
    if (background.width > MAX_SIDE || background.height > MAX_SIDE) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_SIDE_BEYOND_32_BITS));
    }
    const RenderSize size{static_cast<std::uint32_t>(background.width),
                          static_cast<std::uint32_t>(background.height)};
    if (size.width == 0 || size.height == 0) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_ZERO_DIMENSION));
    }
    // Both sides fit 32 bits, so the pixel count fits 64; four bytes a pixel must fit as well.
    const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
    // From 2^62 pixels on, four bytes a pixel come to 2^64 bytes, one more than 64 bits can hold.
    if (pixels >= std::uint64_t{1} << 62) {
        return std::unexpected(render_size_error());
    }
    // Between 2^61 and 2^62 pixels the byte count fits 64 bits unsigned but is 2^63 or more,
    // beyond a signed 64-bit size.
    if (pixels >= std::uint64_t{1} << 61) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_EXCEEDS_ADDRESS_SPACE));
    }
    return size;
}

}  // namespace

std::expected<sstv::RgbPicture, TemplateError> draw_template_frame(const sstv::RgbPicture& background,
                                                                   std::span<const Layer> layers,
                                                                   RenderInputs inputs,
                                                                   const FontDatabase& fonts,
                                                                   SvgRasteriser& rasteriser) {
    const auto size = render_size(background);
    if (!size) {
        return std::unexpected(size.error());
    }
    if (auto checked = check_template_fonts(layers, fonts); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    RenderContext context(size->width, size->height, inputs);
    std::string body;
    if (auto written = write_svg_layers(context, body, layers); !written) {
        return std::unexpected(std::move(written.error()));
    }
    // Runs after the layers are written and before the context is moved into the document.
    if (auto fitted = fit_drawn_pictures(context); !fitted) {
        return std::unexpected(std::move(fitted.error()));
    }
    // The context is given up here and must not be read again; the calls below take the sides from
    // `size`.
    const SvgDocument document = assemble_svg_document(std::move(context), body);
    auto overlay =
        rasteriser.render(document.text, *document.images, size->width, size->height, document.layer_edges);
    if (!overlay) {
        return std::unexpected(std::move(overlay.error()));
    }
    // One side is widened before multiplying, so the product cannot wrap in 32 bits and match a
    // wrong count.
    if ((*overlay)->pixels.size() != std::uint64_t{size->width} * size->height) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_PIXEL_COUNT_MISMATCH));
    }
    return composite_overlay(background, **overlay);
}

}  // namespace tessaron::tmpl
