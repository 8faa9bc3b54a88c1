// libFuzzer target: any byte string given to the template parser either becomes a layer model or
// one error, the same each time, without a crash, a leak or undefined behaviour; and a model it
// accepts keeps the model's promises: finite lengths, sizes and widths not negative, image
// references inside the template folder, ordered gradient stops, no empty group.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>

#include "sstv_template/parser/template_parser.hpp"
#include "sstv_template/parser/template_path.hpp"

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
    }
    return 0;
}
