/*
 * Turns template lengths, positions and sizes into pixel numbers that are finite, or into an
 * error. Single lengths are resolved first, points are built from two of them, and a layer box
 * combines its sides, its point, the anchor shift and the group offset. Finiteness is tested again
 * after each combining step, since sums and quotients of finite numbers can still overflow.
 * Nothing is kept between calls.
 */
#include "sstv_template/renderer/svg_geometry.hpp"

#include <cmath>

namespace tessaron::tmpl {
namespace {

constexpr std::string_view UNRESOLVABLE_DIMENSIONS = "layer dimensions cannot be resolved";

// Two levels of result: the outer one carries an error, the inner one is empty when the layer gave
// no such side. No font size is passed on, so an (em) side is an error.
[[nodiscard]] std::expected<std::optional<double>, TemplateError> resolve_optional(
    const std::optional<Length>& length, FrameSize frame) {
    if (!length) {
        return std::nullopt;
    }
    return resolve_length(*length, frame, std::nullopt);
}

// The distance from the box's top left corner to its anchor point, which the caller subtracts from
// the position. For a 100 by 50 box, Center gives (50, 25).
Point anchor_shift(Anchor anchor, double width, double height) {
    switch (anchor) {
        case Anchor::TopLeft:
            return {0.0, 0.0};
        case Anchor::TopCenter:
            return {0.5 * width, 0.0};
        case Anchor::TopRight:
            return {width, 0.0};
        case Anchor::Center:
            return {0.5 * width, 0.5 * height};
        case Anchor::BottomLeft:
            return {0.0, height};
        case Anchor::BottomCenter:
            return {0.5 * width, height};
        case Anchor::BottomRight:
            return {width, height};
    }
    return {0.0, 0.0};
}

}  // namespace

std::expected<double, TemplateError> finite_geometry(double value) {
    if (!std::isfinite(value)) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_GEOMETRY_NOT_FINITE));
    }
    return value;
}

std::expected<double, TemplateError> resolve_length(const Length& length, FrameSize frame,
                                                    std::optional<double> font_size) {
    // Frame units are percentages: 50 (fw) in a frame 320 wide is 160 pixels. With (em) the value
    // is a plain factor of the font size.
    switch (length.unit) {
        case LengthUnit::FrameWidth:
            return finite_geometry(length.value * frame.width / 100.0);
        case LengthUnit::FrameHeight:
            return finite_geometry(length.value * frame.height / 100.0);
        case LengthUnit::Em:
            if (!font_size) {
                return std::unexpected(TemplateError::invalid_template("(em) requires a text font size"));
            }
            return finite_geometry(length.value * *font_size);
    }
    // Reached by a unit that is none of the cases above; its value is taken as pixels.
    return finite_geometry(length.value);
}

std::expected<Point, TemplateError> resolve_point(const Position& position, FrameSize frame,
                                                  std::optional<double> font_size) {
    // x is resolved before y, so when both fail the error of x is reported.
    const auto x = resolve_length(position.x, frame, font_size);
    if (!x) {
        return std::unexpected(x.error());
    }
    const auto y = resolve_length(position.y, frame, font_size);
    if (!y) {
        return std::unexpected(y.error());
    }
    return Point{*x, *y};
}

std::expected<LayerBox, TemplateError> resolve_layer_box(const LayerSize& size, const Position& position,
                                                         FrameSize frame,
                                                         std::optional<ImageDimensions> picture,
                                                         Point offset) {
    // Both sides are resolved before any case is chosen, so an invalid length is reported ahead of
    // a missing one.
    const auto given_width = resolve_optional(size.width, frame);
    if (!given_width) {
        return std::unexpected(given_width.error());
    }
    const auto given_height = resolve_optional(size.height, frame);
    if (!given_height) {
        return std::unexpected(given_height.error());
    }
    double width = 0.0;
    double height = 0.0;
    // With both sides given the picture's proportions play no part in the box; how the picture
    // fills it is left to the fit. With one side given a picture is needed to derive the other,
    // and with neither the layer is refused even if it has a picture.
    if (*given_width && *given_height) {
        width = **given_width;
        height = **given_height;
    } else if ((!*given_width && !*given_height) || !picture) {
        return std::unexpected(TemplateError::invalid_template(std::string(UNRESOLVABLE_DIMENSIONS)));
    } else if (*given_width) {
        // A picture of 320 by 256 drawn 160 wide gets the height 256 * 160 / 320 = 128.
        width = **given_width;
        height = picture->height * width / picture->width;
    } else {
        height = **given_height;
        width = picture->width * height / picture->height;
    }
    // A derived side can overflow (or be 0/0 for an empty picture) even when the given one is finite.
    if (!std::isfinite(width) || !std::isfinite(height)) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_GEOMETRY_NOT_FINITE));
    }
    // Has to follow the finiteness test, because a NaN compares false with 0 and would pass here.
    if (width <= 0.0 || height <= 0.0) {
        return std::unexpected(TemplateError::invalid_template("rendered layer dimensions must be positive"));
    }
    const auto point = resolve_point(position, frame, std::nullopt);
    if (!point) {
        return std::unexpected(point.error());
    }
    // The shift needs the final sides, so it comes after a missing one was derived. A 100 wide box
    // centred on x = 160 starts at 110, plus the group offset.
    const Point shift = anchor_shift(position.anchor, width, height);
    const LayerBox box{offset.x + point->x - shift.x, offset.y + point->y - shift.y, width, height};
    // Each term is finite, but their sum may not be.
    if (!std::isfinite(box.x) || !std::isfinite(box.y)) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_GEOMETRY_NOT_FINITE));
    }
    return box;
}

}  // namespace tessaron::tmpl
