/*
 * Writes the paint attributes of an element that is still open in the body: fill, stroke and
 * rotation. Solid colours go straight into the element, while a gradient is defined in the
 * context's defs and referred to by an id from the context's counter. Callers open the element
 * before and close it after these calls. An error can leave attributes already written, so the
 * body must be dropped on failure.
 */
#include "sstv_template/renderer/svg_paint.hpp"

#include <cmath>
#include <span>

#include "sstv_template/renderer/svg_markup.hpp"
#include "sstv_template/renderer/variable_value.hpp"

namespace tessaron::tmpl {
namespace {

constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

// Six decimals keep gradient ends readable; halves go away from zero.
double round_micro(double value) {
    // Scales, rounds to a whole number and scales back: 0.14644661 becomes 0.146447.
    return std::round(value * 1'000'000.0) / 1'000'000.0;
}

// Stops are written in the order given. The hex colour has no alpha, so a translucent stop carries
// its opacity in a separate attribute.
void append_stops(std::string& defs, std::span<const GradientStop> stops) {
    for (const GradientStop& stop : stops) {
        defs += "<stop";
        write_attribute(defs, "offset", stop.offset);
        write_attribute(defs, "stop-color", color_hex(stop.color));
        if (stop.color.alpha != 255) {
            write_attribute(defs, "stop-opacity", stop.color.alpha / 255.0);
        }
        defs += "/>";
    }
}

void append_gradient(std::string& defs, const std::string& id, const LinearFill& fill) {
    // The gradient line runs through the centre of the shape, half a unit to each side, in
    // fractions of its bounding box (SVG's default gradient units). Angle 0 goes from (0, 0.5) to
    // (1, 0.5), left to right. As y grows downwards, 90 goes from top to bottom, and 45 from about
    // (0.146447, 0.146447) to (0.853553, 0.853553).
    const double theta = fill.angle * RADIANS_PER_DEGREE;
    const double c = std::cos(theta) * 0.5;
    const double s = std::sin(theta) * 0.5;
    defs += "<linearGradient";
    write_attribute(defs, "id", id);
    write_attribute(defs, "x1", round_micro(0.5 - c));
    write_attribute(defs, "y1", round_micro(0.5 - s));
    write_attribute(defs, "x2", round_micro(0.5 + c));
    write_attribute(defs, "y2", round_micro(0.5 + s));
    defs += '>';
    append_stops(defs, fill.stops);
    defs += "</linearGradient>";
}

void append_gradient(std::string& defs, const std::string& id, const RadialFill& fill) {
    defs += "<radialGradient";
    write_attribute(defs, "id", id);
    // Also fractions of the bounding box, so the gradient is centred and reaches the middle of
    // each side; in a box that is not square it becomes an ellipse.
    write_attribute(defs, "cx", "0.5");
    write_attribute(defs, "cy", "0.5");
    write_attribute(defs, "r", "0.5");
    defs += '>';
    append_stops(defs, fill.stops);
    defs += "</radialGradient>";
}

}  // namespace

void write_fill(RenderContext& context, std::string& body, const Fill& fill) {
    if (const auto* solid = std::get_if<SolidFill>(&fill)) {
        write_color(body, "fill", solid->color);
        return;
    }
    // Only gradients use up a number. Each call writes its own definition, even for a fill equal
    // to an earlier one.
    const std::string id = "gradient" + std::to_string(context.next_gradient++);
    if (const auto* linear = std::get_if<LinearFill>(&fill)) {
        append_gradient(context.defs, id, *linear);
    } else {
        // Any fill that is neither solid nor linear must be radial, or std::get throws.
        append_gradient(context.defs, id, std::get<RadialFill>(fill));
    }
    write_attribute(body, "fill", "url(#" + id + ")");
}

std::expected<void, TemplateError> write_stroke(std::string& body, const Stroke& stroke, FrameSize frame,
                                                std::optional<double> font_size) {
    // The colour is written before the width is resolved, so a bad width leaves the stroke colour
    // in the body.
    write_color(body, "stroke", stroke.color);
    const auto width = resolve_length(stroke.width, frame, font_size);
    if (!width) {
        return std::unexpected(width.error());
    }
    write_attribute(body, "stroke-width", *width);
    return {};
}

std::expected<void, TemplateError> write_fill_and_stroke(RenderContext& context, std::string& body,
                                                         const std::optional<Fill>& fill,
                                                         const std::optional<Stroke>& stroke) {
    if (fill) {
        write_fill(context, body, *fill);
    } else {
        // SVG fills shapes with black by default, so a missing fill has to be stated. A missing
        // stroke needs nothing, as its default is none.
        write_attribute(body, "fill", "none");
    }
    if (!stroke) {
        return {};
    }
    // Shapes have no font size, so an (em) stroke width ends in an error here.
    return write_stroke(body, *stroke, context.frame, std::nullopt);
}

std::expected<void, TemplateError> write_rotation(std::string& body, const Position& position,
                                                  FrameSize frame, Point offset,
                                                  std::optional<double> font_size) {
    // Without a rotation the position is not resolved here at all.
    if (position.rotate == 0.0) {
        return {};
    }
    // The pivot is the layer's position, which is where its anchor sits, not the middle of its
    // box: a layer anchored at TopLeft swings around that corner. Position (160, 128) with offset
    // (10, 0) and 45 degrees gives "rotate(45 170 128)".
    const auto point = resolve_point(position, frame, font_size);
    if (!point) {
        return std::unexpected(point.error());
    }
    // The offset must be the one the layer's box was moved by, or the pivot would not match the
    // drawn place. The sum is tested because it can overflow even when both parts are finite.
    const auto cx = finite_geometry(offset.x + point->x);
    const auto cy = finite_geometry(offset.y + point->y);
    if (!cx || !cy) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_GEOMETRY_NOT_FINITE));
    }
    write_attribute(
        body, "transform",
        "rotate(" + float_text(position.rotate) + " " + float_text(*cx) + " " + float_text(*cy) + ")");
    return {};
}

}  // namespace tessaron::tmpl
