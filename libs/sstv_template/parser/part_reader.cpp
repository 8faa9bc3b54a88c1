/*
 * Builds the model's colours, positions, sizes, fills, strokes and clips from KDL nodes, and
 * throws a message at the first mistake. Readers that take a node check its entries first, so the
 * later property lookups work on known, unrepeated names. They then read values in a fixed order,
 * and that order decides which message an author gets when a node has several mistakes. Keywords
 * go through one table lookup and colours through one hexadecimal reader. No state is kept between
 * calls.
 */
#include "sstv_template/parser/part_reader.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "sstv_template/parser/refusal.hpp"

namespace tessaron::tmpl::parser {
namespace {

// One row of a keyword table: the exact spelling in a template and the value it selects.
template <typename T>
struct Keyword {
    std::string_view text;
    T value;
};

// The value of a keyword; `kind` names the keyword's sort in the refusal.
template <typename T, std::size_t N>
T parse_keyword(std::string_view text, const std::array<Keyword<T>, N>& table, std::string_view kind) {
    // The comparison is exact, so `Center` does not match `center`. The first matching row wins.
    for (const Keyword<T>& keyword : table) {
        if (keyword.text == text) {
            return keyword.value;
        }
    }
    // refuse does not return, so running off the end of the table needs no fallback value.
    refuse("unknown " + std::string(kind) + " " + ticked(text));
}

// The array size must equal the number of rows. A larger size would append a row with empty text,
// and an empty keyword would then match it instead of being refused.
constexpr std::array<Keyword<Anchor>, 7> ANCHORS = {{
    {"top-left", Anchor::TopLeft},
    {"top-center", Anchor::TopCenter},
    {"top-right", Anchor::TopRight},
    {"center", Anchor::Center},
    {"bottom-left", Anchor::BottomLeft},
    {"bottom-center", Anchor::BottomCenter},
    {"bottom-right", Anchor::BottomRight},
}};

constexpr std::array<Keyword<Fit>, 4> FITS = {{
    {"contain", Fit::Contain},
    {"cover", Fit::Cover},
    {"stretch", Fit::Stretch},
    {"preserve", Fit::Preserve},
}};

constexpr std::array<Keyword<FontStyle>, 2> FONT_STYLES = {{
    {"normal", FontStyle::Normal},
    {"italic", FontStyle::Italic},
}};

enum class Gradient : std::uint8_t { Linear, Radial };

constexpr std::array<Keyword<Gradient>, 2> GRADIENTS = {{
    {"linear", Gradient::Linear},
    {"radial", Gradient::Radial},
}};

constexpr std::array<Keyword<ClipShape>, 2> CLIP_SHAPES = {{
    {"circle", ClipShape::Circle},
    {"ellipse", ClipShape::Ellipse},
}};

// The value 0 to 15 of a digit in either case, or nothing for another byte. For example 'c' gives
// 'c' - 'a' + 10 = 12.
std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

}  // namespace

Color parse_color(std::string_view text) {
    const std::string quoted = "color " + ticked(text);
    // Tested before the length, so `f00` is told about the missing # and not about its size. Empty
    // text ends here too.
    if (!text.starts_with('#')) {
        refuse(quoted + " must start with #");
    }
    // The loop below relies on this: after the # there are exactly three or four whole pairs, so
    // the low digit's index stays inside the text and `pair` stays below 4.
    if (text.size() != 7 && text.size() != 9) {
        refuse(quoted + " must be #RRGGBB or #RRGGBBAA");
    }
    // Bytes, not characters: a byte of a multi-byte character is never a hexadecimal digit.
    std::array<std::uint8_t, 4> channels = {0, 0, 0, 255};
    // Pair 0 is bytes 1 and 2, pair 3 is bytes 7 and 8. With seven bytes the loop ends at pair 3,
    // as 1 + 6 is not below 7, and alpha keeps its preset 255.
    for (std::size_t pair = 0; 1 + 2 * pair < text.size(); ++pair) {
        const auto high = hex_digit(text[1 + 2 * pair]);
        const auto low = hex_digit(text[2 + 2 * pair]);
        if (!high.has_value() || !low.has_value()) {
            refuse(quoted + " is invalid");
        }
        // `80` gives 8 * 16 + 0 = 128. The largest pair, `ff`, gives 255, so the cast loses
        // nothing.
        channels[pair] = static_cast<std::uint8_t>(*high * 16 + *low);
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

Fit parse_fit(std::string_view text) {
    return parse_keyword(text, FITS, "image fit");
}

FontStyle parse_font_style(std::string_view text) {
    return parse_keyword(text, FONT_STYLES, "font style");
}

Position parse_position(const kdl::Node& node, PositionForm form) {
    switch (form) {
        case PositionForm::Full:
            check_node_entries(node, {"x", "y", "anchor", "rotate"}, 0);
            break;
        case PositionForm::Offset:
            check_node_entries(node, {"x", "y", "rotate"}, 0);
            break;
        case PositionForm::Point:
            check_node_entries(node, {"x", "y"}, 0);
            break;
    }
    Position position;
    // Reached with an anchor only in the Full form, because the check above has refused it in the
    // others. Without one the default of Position stands.
    if (find_property(node, "anchor") != nullptr) {
        position.anchor = parse_keyword(string_property(node, "anchor"), ANCHORS, "anchor");
    }
    position.x = required_length(node, "x", Negatives::Allowed);
    position.y = required_length(node, "y", Negatives::Allowed);
    // A Point cannot carry `rotate`, so it ends up with 0.0 here like a node that leaves it out.
    position.rotate = number_property(node, "rotate").value_or(0.0);
    return position;
}

LayerSize parse_size(const kdl::Node& node, SizeRule rule) {
    check_node_entries(node, {"width", "height", "fit", "aspect", "radius"}, 0);
    LayerSize size;
    size.width = length_property(node, "width", Negatives::Refused);
    size.height = length_property(node, "height", Negatives::Refused);
    // Width and height are tested before `fit`, `aspect` and `radius` are looked at. A picture may
    // give just one of the two; the next check asks shapes for both.
    if (!size.width.has_value() && !size.height.has_value()) {
        refuse("size requires width or height");
    }
    if (rule != SizeRule::Picture && !(size.width.has_value() && size.height.has_value())) {
        refuse("shape size requires both width and height");
    }
    const bool has_fit = find_property(node, "fit") != nullptr;
    const bool has_aspect = find_property(node, "aspect") != nullptr;
    // `fit` and `aspect` are two names for one setting. The conflict is refused before either
    // keyword is read, so `fit=a aspect=b` reports the conflict and not an unknown fit.
    if (has_fit && has_aspect) {
        refuse("size cannot specify both `fit` and `aspect`");
    }
    if (has_fit || has_aspect) {
        size.fit = parse_fit(string_property(node, has_fit ? "fit" : "aspect"));
    }
    // Read under every rule, so a malformed radius on an oval gets the message about its value
    // before the one about having no corner.
    size.radius = length_property(node, "radius", Negatives::Refused);
    if (rule == SizeRule::Oval && size.radius.has_value()) {
        refuse("this layer has no corner to round");
    }
    return size;
}

Fill parse_fill(const kdl::Node& node) {
    check_node_entries(node, {"color", "gradient", "angle"}, 0);
    const bool has_angle = find_property(node, "angle") != nullptr;
    // The presence of `gradient` chooses the branch. A fill with neither `gradient` nor `color`
    // falls through to the solid case and is refused there for its missing `color`.
    if (find_property(node, "gradient") != nullptr) {
        if (find_property(node, "color") != nullptr) {
            refuse("fill cannot specify both `color` and `gradient`");
        }
        const Gradient gradient = parse_keyword(string_property(node, "gradient"), GRADIENTS, "gradient");
        double angle = 0.0;
        if (gradient == Gradient::Linear) {
            angle = number_property(node, "angle").value_or(0.0);
        } else if (has_angle) {
            refuse("a radial gradient has no `angle`");
        }
        // The angle is settled before the child block is asked for, so a radial fill with an angle
        // and no block reports the angle.
        auto stops = parse_gradient_stops(require_child_block(node));
        if (gradient == Gradient::Linear) {
            return LinearFill{angle, std::move(stops)};
        }
        return RadialFill{std::move(stops)};
    }
    if (has_angle) {
        refuse("`angle` requires `gradient`");
    }
    // Tests for the block itself, not for its contents, so an empty `{}` after a solid colour is
    // refused as well.
    if (node.children.has_value()) {
        refuse("solid fill must not contain stops");
    }
    return SolidFill{parse_color(string_property(node, "color"))};
}

std::vector<GradientStop> parse_gradient_stops(const Children& children) {
    // Checks the names of all children before the first stop is read.
    check_child_names(children, {"stop"});
    std::vector<GradientStop> stops;
    for (const kdl::Node& stop : children) {
        check_node_entries(stop, {"offset", "color"}, 0);
        const auto offset = number_property(stop, "offset");
        if (!offset.has_value()) {
            refuse_missing_property(stop, "offset");
        }
        if (!(*offset >= 0.0 && *offset <= 1.0)) {
            refuse("stop offset must be between 0 and 1");
        }
        // Compares with the stop before it. Equal offsets pass, so 0.5 may follow 0.5, while 0.4
        // after 0.6 is refused.
        if (!stops.empty() && *offset < stops.back().offset) {
            refuse("stop offsets must not decrease");
        }
        stops.push_back(GradientStop{*offset, parse_color(string_property(stop, "color"))});
    }
    // Counted after the loop, so a mistake inside a lone stop is reported before the missing
    // second one. An empty block is refused here.
    if (stops.size() < 2) {
        refuse("a gradient requires at least two stops");
    }
    return stops;
}

Stroke parse_stroke(const kdl::Node& node) {
    check_node_entries(node, {"color", "width"}, 0);
    // Read before the width, so a stroke that lacks both reports `color`.
    const Color color = parse_color(string_property(node, "color"));
    return Stroke{color, required_length(node, "width", Negatives::Refused)};
}

std::optional<ClipShape> parse_clip(const Children& children, bool radius_present) {
    const kdl::Node* clip = optional_child(children, "clip");
    if (clip == nullptr) {
        return std::nullopt;
    }
    check_node_entries(*clip, {"shape"}, 0);
    // The shape is read before the corner conflict is tested. Without a clip child
    // `radius_present` has no effect, as the function has already returned.
    const ClipShape shape = parse_keyword(string_property(*clip, "shape"), CLIP_SHAPES, "clip shape");
    if (radius_present) {
        refuse("a clipped layer has no corner to round");
    }
    return shape;
}

}  // namespace tessaron::tmpl::parser
