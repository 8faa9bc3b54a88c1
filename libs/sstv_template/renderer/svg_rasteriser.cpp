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

// Edges that split `svg` into a head, at least one layer and a closing text, or none.
std::span<const std::size_t> usable_edges(std::string_view svg, std::span<const std::size_t> edges) {
    if (edges.size() < 2 || edges.back() > svg.size() || !std::ranges::is_sorted(edges)) {
        return {};
    }
    return edges;
}

std::string_view head_of(std::string_view svg, std::span<const std::size_t> edges) {
    return svg.substr(0, edges.front());
}

std::string_view closing_of(std::string_view svg, std::span<const std::size_t> edges) {
    return svg.substr(edges.back());
}

std::string_view layer_of(std::string_view svg, std::span<const std::size_t> edges, std::size_t index) {
    return svg.substr(edges[index], edges[index + 1] - edges[index]);
}

}  // namespace

std::optional<std::size_t> SvgRasteriser::layers_under(std::string_view svg,
                                                       std::span<const std::size_t> edges,
                                                       const ImageRegistry& images, std::uint32_t width,
                                                       std::uint32_t height) const {
    if (!m_underlay || edges.empty() || m_underlay->premultiplied.width != width ||
        m_underlay->premultiplied.height != height || edges.front() != m_underlay->head_size ||
        closing_of(svg, edges) != m_underlay->closing || !svg.starts_with(m_underlay->head_and_layers) ||
        !same_images(m_underlay->images, images)) {
        return std::nullopt;
    }
    const auto edge = std::ranges::find(edges.subspan(1), m_underlay->head_and_layers.size());
    if (edge == edges.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(edge - edges.begin());
}

std::size_t SvgRasteriser::layers_shared_with_last(std::string_view svg, std::span<const std::size_t> edges,
                                                   const ImageRegistry& images, std::uint32_t width,
                                                   std::uint32_t height) const {
    if (!m_last || edges.empty()) {
        return 0;
    }
    const std::span<const std::size_t> last_edges = usable_edges(m_last->svg, m_last->layer_edges);
    if (last_edges.empty() || m_last->overlay.width != width || m_last->overlay.height != height ||
        head_of(svg, edges) != head_of(m_last->svg, last_edges) ||
        closing_of(svg, edges) != closing_of(m_last->svg, last_edges) ||
        !same_images(m_last->images, images)) {
        return 0;
    }
    const std::size_t layers = std::min(edges.size(), last_edges.size()) - 1;
    std::size_t shared = 0;
    while (shared < layers && layer_of(svg, edges, shared) == layer_of(m_last->svg, last_edges, shared)) {
        ++shared;
    }
    return shared;
}

std::expected<const RgbaOverlay*, TemplateError> SvgRasteriser::render(
    std::string_view svg, const ImageRegistry& images, std::uint32_t width, std::uint32_t height,
    std::span<const std::size_t> layer_edges) {
    if (m_last && m_last->overlay.width == width && m_last->overlay.height == height && m_last->svg == svg &&
        same_images(m_last->images, images)) {
        return &m_last->overlay;
    }
    const std::span<const std::size_t> edges = usable_edges(svg, layer_edges);
    std::optional<std::size_t> under = layers_under(svg, edges, images, width, height);
    if (!under) {
        // Two documents in a row that share their bottom layers are likely to be followed by a
        // third (each QSO number, each minute of a clock): those layers are drawn once, alone.
        const std::size_t shared = layers_shared_with_last(svg, edges, images, width, height);
        m_underlay.reset();
        if (shared > 0) {
            const std::string head_and_layers(svg.substr(0, edges[shared]));
            auto drawn =
                paint(head_and_layers + std::string(closing_of(svg, edges)), images, width, height, nullptr);
            if (drawn) {
                m_underlay = Underlay{head_and_layers, edges.front(), std::string(closing_of(svg, edges)),
                                      images, std::move(*drawn)};
                under = shared;
            }
        }
    }
    m_last.reset();
    auto overlay = under ? paint(std::string(head_of(svg, edges)) + std::string(svg.substr(edges[*under])),
                                 images, width, height, &m_underlay->premultiplied.pixels)
                         : paint(svg, images, width, height, nullptr);
    if (!overlay) {
        return std::unexpected(std::move(overlay.error()));
    }
    straighten(overlay->pixels);
    m_last = Drawing{std::string(svg), {layer_edges.begin(), layer_edges.end()}, images, std::move(*overlay)};
    return &m_last->overlay;
}

std::expected<RgbaOverlay, TemplateError> SvgRasteriser::paint(std::string_view svg,
                                                               const ImageRegistry& images,
                                                               std::uint32_t width, std::uint32_t height,
                                                               const std::vector<Rgba>* under) {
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
    // width × 4 bytes, which is cairo's stride for them), so that the drawing needs no buffer of its
    // own; they start transparent, or as the layers under the document left them. Cairo draws each
    // element over what lies there, so layers drawn apart end as they would drawn together.
    RgbaOverlay overlay{width, height,
                        under != nullptr ? *under : std::vector<Rgba>(std::size_t{width} * height)};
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
    auto drawn = paint(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\" viewBox=\"0 0 1 1\">"
        "<image href=\"tessaron-asset:0\" width=\"1\" height=\"1\"/>"
        "<text x=\"0\" y=\"1\" font-family=\"sans-serif\" font-size=\"1\">W</text></svg>",
        images, 1, 1, nullptr);
    if (drawn) {
        straighten(drawn->pixels);  // and the tables that straighten its partly covered pixels
    }
}

}  // namespace tessaron::tmpl
