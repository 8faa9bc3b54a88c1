#include "sstv_template/renderer/svg_rasteriser.hpp"

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sstv_template/picture/image_codec.hpp"
#include "sstv_template/renderer/svg_data_uri.hpp"

namespace tessaron::tmpl {
namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

// The largest side cairo's image surfaces take; a larger canvas is refused before its pixels exist.
constexpr std::uint32_t CAIRO_MAX_SIDE = 32767;

// Cairo's premultiplied ARGB32 words (native-endian) turned into straight pixels where they lie;
// transparent ones, all zero, are skipped two at a time and are straight black of alpha 0 already.
void straighten(std::vector<Rgba>& pixels) {
    const std::size_t count = pixels.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t pair = 0;
        if (i + 2 <= count) {
            std::memcpy(&pair, &pixels[i], sizeof pair);
            if (pair == 0) {
                ++i;
                continue;
            }
        }
        std::uint32_t word = 0;
        std::memcpy(&word, &pixels[i], sizeof word);
        if (word >> 24 != 0) {
            pixels[i] = straight_from_premultiplied(
                {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                 static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 24)});
        }
    }
}

TemplateError svg_error(GError* error) {
    TemplateError failure = TemplateError::invalid_svg(error != nullptr ? error->message : "unknown error");
    if (error != nullptr) {
        g_error_free(error);
    }
    return failure;
}

// Whether two registries hold the same pictures under the same hrefs: bytes shared from one
// cache are the same by address, others are compared.
bool same_images(const ImageRegistry& a, const ImageRegistry& b) {
    return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
        const RegisteredImage& p = x.second;
        const RegisteredImage& q = y.second;
        return x.first == y.first && p.width == q.width && p.height == q.height && p.kind == q.kind &&
               (p.bytes == q.bytes || (p.bytes != nullptr && q.bytes != nullptr && *p.bytes == *q.bytes));
    });
}

}  // namespace

std::expected<const RgbaOverlay*, TemplateError> SvgRasteriser::render(std::string_view svg,
                                                                       const ImageRegistry& images,
                                                                       std::uint32_t width,
                                                                       std::uint32_t height) {
    if (m_last && m_last->overlay.width == width && m_last->overlay.height == height && m_last->svg == svg &&
        same_images(m_last->images, images)) {
        return &m_last->overlay;
    }
    m_last.reset();
    auto overlay = draw(svg, images, width, height);
    if (!overlay) {
        return std::unexpected(std::move(overlay.error()));
    }
    m_last = Drawing{std::string(svg), images, std::move(*overlay)};
    return &m_last->overlay;
}

std::expected<RgbaOverlay, TemplateError> SvgRasteriser::draw(std::string_view svg,
                                                              const ImageRegistry& images,
                                                              std::uint32_t width, std::uint32_t height) {
    // Text is placed before the pictures go in, so that the search for text runs over the short
    // document and not over the embedded picture data.
    const std::string document = embed_registered_images(m_baselines.place(svg), images);
    const std::unique_ptr<GInputStream, GObjectUnref> stream(
        g_memory_input_stream_new_from_data(document.data(), static_cast<gssize>(document.size()), nullptr));
    GError* error = nullptr;
    // Unlimited lifts libxml2's cap on huge attribute values, which the embedded pictures need;
    // the document is ours and has no DTD to expand.
    const std::unique_ptr<RsvgHandle, GObjectUnref> handle(
        rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, &error));
    if (handle == nullptr) {
        return std::unexpected(svg_error(error));
    }
    if (width > CAIRO_MAX_SIDE || height > CAIRO_MAX_SIDE) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_CANVAS_REFUSED));
    }

    // Cairo draws straight into the overlay's pixels, one native-endian ARGB32 word each (rows of
    // width × 4 bytes, which is cairo's stride for them), so that no second frame-sized buffer
    // exists; they start transparent.
    RgbaOverlay overlay{width, height, std::vector<Rgba>(std::size_t{width} * height)};
    static_assert(sizeof(Rgba) == 4, "one ARGB32 word a pixel");
    {
        const std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(overlay.pixels.data()), CAIRO_FORMAT_ARGB32,
            static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4)));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
            return std::unexpected(TemplateError::render_dimensions(RENDER_CANVAS_REFUSED));
        }
        const std::unique_ptr<cairo_t, ContextDestroy> context(cairo_create(surface.get()));
        const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
        if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &error)) {
            return std::unexpected(svg_error(error));
        }
        cairo_surface_finish(surface.get());
    }
    straighten(overlay.pixels);
    return overlay;
}

void SvgRasteriser::prepare() {
    const std::uint8_t pixel[4] = {0, 0, 0, 0};
    auto png = encode_png(1, 1, 4, pixel);
    if (!png) {
        return;  // nothing is prepared; the first composition does it instead
    }
    const ImageRegistry images{
        {"tessaron-asset:0", {std::make_shared<const std::vector<std::uint8_t>>(std::move(*png)), 1, 1}}};
    (void)draw(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\" viewBox=\"0 0 1 1\">"
        "<image href=\"tessaron-asset:0\" width=\"1\" height=\"1\"/>"
        "<text x=\"0\" y=\"1\" font-family=\"sans-serif\" font-size=\"1\">W</text></svg>",
        images, 1, 1);
}

}  // namespace tessaron::tmpl
