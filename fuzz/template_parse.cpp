// libFuzzer target: any byte string given to the template parser either becomes a layer model or
// one error, the same each time, without a crash, a leak or undefined behaviour; and a model it
// accepts keeps the model's promises: finite lengths, sizes and widths not negative, image
// references inside the template folder, ordered gradient stops, no empty group. A model is then
// drawn as the compose worker draws it (SVG, librsvg, compositing) on a frame of a transmit mode's
// size: it becomes a frame of that size or one error, and never aborts inside the rasteriser.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "base/job_thread.hpp"
#include "sstv_template/parser/template_parser.hpp"
#include "sstv_template/parser/template_path.hpp"
#include "sstv_template/picture/image_codec.hpp"
#include "sstv_template/renderer/template_frame.hpp"

namespace {

using namespace tessaron::tmpl;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void check_length(const Length& length, bool non_negative) {
    require(std::isfinite(length.value) && !(non_negative && length.value < 0.0));
}

void check_length(const std::optional<Length>& length) {
    if (length.has_value()) {
        check_length(*length, true);
    }
}

void check_position(const Position& position) {
    check_length(position.x, false);
    check_length(position.y, false);
    require(std::isfinite(position.rotate));
}

void check_size(const LayerSize& size) {
    check_length(size.width);
    check_length(size.height);
    check_length(size.radius);
    require(size.width.has_value() || size.height.has_value());
}

void check_stops(const std::vector<GradientStop>& stops) {
    require(stops.size() >= 2);
    double previous = 0.0;
    for (const GradientStop& stop : stops) {
        require(stop.offset >= previous && stop.offset <= 1.0);
        previous = stop.offset;
    }
}

void check_fill(const Fill& fill) {
    if (const auto* linear = std::get_if<LinearFill>(&fill)) {
        require(std::isfinite(linear->angle));
        check_stops(linear->stops);
    } else if (const auto* radial = std::get_if<RadialFill>(&fill)) {
        check_stops(radial->stops);
    }
}

void check_stroke(const std::optional<Stroke>& stroke) {
    if (stroke.has_value()) {
        check_length(stroke->width, true);
    }
}

void check_shape(const ShapeLayer& shape) {
    check_position(shape.position);
    check_size(shape.size);
    require(shape.fill.has_value() || shape.stroke.has_value());
    if (shape.fill.has_value()) {
        check_fill(*shape.fill);
    }
    check_stroke(shape.stroke);
}

void check_layer(const Layer& layer) {
    if (const auto* image = std::get_if<ImageLayer>(&layer.kind)) {
        require(is_inside_template_dir(image->path));
        check_position(image->position);
        check_size(image->size);
        require(!(image->clip.has_value() && image->size.radius.has_value()));
    } else if (const auto* rximage = std::get_if<RxImageLayer>(&layer.kind)) {
        check_position(rximage->position);
        check_size(rximage->size);
        require(!(rximage->clip.has_value() && rximage->size.radius.has_value()));
    } else if (const auto* text = std::get_if<TextLayer>(&layer.kind)) {
        require(!text->font.family.empty() && text->font.weight >= 1 && text->font.weight <= 1000);
        require(std::isfinite(text->font.leading) && text->font.leading >= 0.0);
        check_length(text->font.size, true);
        check_fill(text->fill);
        check_position(text->position);
        check_stroke(text->stroke);
    } else if (const auto* rect = std::get_if<RectLayer>(&layer.kind)) {
        check_shape(*rect);
    } else if (const auto* ellipse = std::get_if<EllipseLayer>(&layer.kind)) {
        check_shape(*ellipse);
        require(!ellipse->size.radius.has_value());
    } else if (const auto* line = std::get_if<LineLayer>(&layer.kind)) {
        check_position(line->start);
        check_position(line->end);
        check_stroke(line->stroke);
    } else if (const auto* group = std::get_if<GroupLayer>(&layer.kind)) {
        require(!group->layers.empty());
        for (const Layer& child : group->layers) {
            check_layer(child);
        }
    }
}

// Every reference ending in ".png" names one small picture; every other reference is missing.
class PictureSource final : public AssetSource {
  public:
    PictureSource() {
        std::vector<std::uint8_t> pixels(6 * 4 * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<std::uint8_t>(i * 37);
        }
        auto png = encode_png(6, 4, 4, pixels);
        require(png.has_value());
        m_png = std::make_shared<const std::vector<std::uint8_t>>(std::move(*png));
    }
    AssetLoadOutcome load(std::string_view reference) override {
        if (!reference.ends_with(".png")) {
            return AssetMissing{};
        }
        return AssetEntry{m_png};
    }

  private:
    SharedBytes m_png;
};

struct Renderer {
    FontDatabase fonts = FontDatabase::load_system();
    SvgRasteriser rasteriser;
    PictureSource pictures;
    TemplateVariables variables{
        {"station.callsign", std::string("JA1ABC")},
        {"report.number", std::int64_t{7}},
        {"radio.frequency", 14.23},
        {"tx.timestamp.utc", tessaron::base::to_utc(1'735'754'645)},
    };
    std::shared_ptr<const tessaron::sstv::RgbPicture> received =
        std::make_shared<const tessaron::sstv::RgbPicture>(tessaron::sstv::RgbPicture::black(16, 12));
};

// Martin 1, Robot 36 and PD290, picked by the input so that each is drawn on every size. Drawn on
// a thread of its own, as the compose worker draws: Pango keeps a font map for each thread that
// draws text and frees it as the thread ends, which the main thread never does before the leak
// check. The thread is declared after the renderer, so it ends before the renderer goes.
void check_drawing(const Template& model, std::size_t choice) {
    static Renderer renderer;
    static std::optional<tessaron::base::JobThread> drawer = [] {
        auto started = tessaron::base::JobThread::start("tessaron-fuzz-draw");
        require(started.has_value());
        return std::optional(std::move(*started));
    }();
    static constexpr std::size_t SIZES[][2] = {{320, 256}, {320, 240}, {800, 616}};
    const auto [width, height] = SIZES[choice % 3];
    // Never given up on, so the job may use what lives on this stack.
    const bool drawn = drawer->run(
        [&] {
            const auto background = tessaron::sstv::RgbPicture::black(width, height);
            const auto frame = draw_template_frame(background, model.layers,
                                                   {renderer.variables, renderer.pictures, renderer.received},
                                                   renderer.fonts, renderer.rasteriser);
            require(!frame || (frame->width == width && frame->height == height));
        },
        [] { return false; });
    require(drawn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parse_template(text);
    // A parsed template holds only finite numbers, so two parses compare equal.
    require(parsed == parse_template(text));
    if (parsed.has_value()) {
        for (const Layer& layer : parsed->layers) {
            check_layer(layer);
        }
        check_drawing(*parsed, size);
    }
    return 0;
}
