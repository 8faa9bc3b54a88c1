/*
 * Walks the nodes of a parsed KDL document in order and builds one layer from each. parse_layer
 * chooses a reader by the node's name; the reader checks entries and child names, then fetches the
 * children it needs and hands them to the part readers. Groups call parse_layer again for their
 * own layers. A mistake at any depth throws a Refusal that parse_template catches, so the readers
 * in between have no error paths. As the first throw wins, the order of statements here is visible
 * behaviour: moving a read changes the message for a template with two mistakes.
 */
#include "sstv_template/parser/template_parser.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "sstv_template/kdl/parser.hpp"
#include "sstv_template/parser/node_reader.hpp"
#include "sstv_template/parser/part_reader.hpp"
#include "sstv_template/parser/refusal.hpp"
#include "sstv_template/parser/template_path.hpp"

namespace tessaron::tmpl {
namespace {

using parser::Children;
using parser::Negatives;
using parser::refuse;
using parser::ticked;

// Declared ahead because parse_group and parse_layer call each other.
Layer parse_layer(const kdl::Node& node);

// The one positional argument of a text or image node, which must be a string.
const std::string& string_argument(const kdl::Node& node) {
    // No property is allowed and exactly one argument is required, so the loop below finds that
    // one argument. The returned reference points into the node and must not outlive it.
    parser::check_node_entries(node, {}, 1);
    for (const kdl::Entry& entry : node.entries) {
        if (!entry.is_property()) {
            if (const auto* text = std::get_if<std::string>(&entry.value)) {
                return *text;
            }
        }
    }
    // Reached when the argument is of another kind, as in `text 5` or `image #null`.
    refuse(ticked(node.name_spelling) + " argument must be a string");
}

// The children of a layer node that takes no entries, each named one of `allowed`.
const Children& layer_children(const kdl::Node& node, std::initializer_list<std::string_view> allowed) {
    // Entries come first, then the presence of the block, then the names in it. An author who
    // writes `rect "a"` without a block hears about the argument.
    parser::check_node_entries(node, {}, 0);
    const Children& children = parser::require_child_block(node);
    parser::check_child_names(children, allowed);
    return children;
}

// The `position` child of a layer that is placed by one point and an anchor.
Position full_position(const Children& children) {
    return parser::parse_position(parser::require_child(children, "position"), PositionForm::Full);
}

LayerSize size_child(const Children& children, SizeRule rule) {
    return parser::parse_size(parser::require_child(children, "size"), rule);
}

// The font's properties but its size, which a text layer reads after its fill and position.
Font parse_font(const kdl::Node& node) {
    // `size` has to be in this list although it is not read here; without it the check would
    // refuse every sized font as having an unknown property.
    parser::check_node_entries(node, {"family", "size", "weight", "style", "leading"}, 0);
    Font font;
    font.family = parser::string_property(node, "family");
    if (font.family.empty()) {
        refuse("font family must not be empty");
    }
    const std::int64_t weight = parser::integer_property(node, "weight");
    // The range is tested on the 64-bit value, before the narrowing below. Cast first, 65936 would
    // wrap to 400 and pass.
    if (weight < 1 || weight > 1000) {
        refuse("font weight must be between 1 and 1000");
    }
    font.weight = static_cast<std::uint16_t>(weight);
    if (parser::find_property(node, "style") != nullptr) {
        font.style = parser::parse_font_style(parser::string_property(node, "style"));
    }
    // Zero is accepted; the test below refuses only values under it.
    font.leading = parser::number_property(node, "leading").value_or(1.2);
    if (font.leading < 0.0) {
        refuse("font leading must not be negative");
    }
    return font;
}

TextLayer parse_text(const kdl::Node& node) {
    TextLayer layer;
    layer.text = string_argument(node);
    const Children& children = parser::require_child_block(node);
    parser::check_child_names(children, {"font", "fill", "stroke", "position"});
    // The node is kept by reference because parse_text returns to it for the size, after fill and
    // position.
    const kdl::Node& font = parser::require_child(children, "font");
    layer.font = parse_font(font);
    layer.fill = parser::parse_fill(parser::require_child(children, "fill"));
    layer.position = full_position(children);
    // A font without a size therefore lets a bad fill or position be reported first. Until this
    // line layer.font is incomplete.
    layer.font.size = parser::required_length(font, "size", Negatives::Refused);
    if (const kdl::Node* stroke = parser::optional_child(children, "stroke")) {
        layer.stroke = parser::parse_stroke(*stroke);
    }
    return layer;
}

ImageLayer parse_image(const kdl::Node& node) {
    ImageLayer layer;
    layer.path = string_argument(node);
    // Tested before the child block is asked for, so a path that reaches outside is reported even
    // when the block is missing.
    if (!is_inside_template_dir(layer.path)) {
        refuse("image reference " + ticked(layer.path) + " reaches outside the template directory");
    }
    const Children& children = parser::require_child_block(node);
    parser::check_child_names(children, {"size", "clip", "position"});
    // Position before size, the reverse of parse_rximage. Where both are wrong, the two layers
    // report different mistakes.
    layer.position = full_position(children);
    layer.size = size_child(children, SizeRule::Picture);
    // Must follow the size, since the clip reader needs to know whether a radius was given.
    layer.clip = parser::parse_clip(children, layer.size.radius.has_value());
    return layer;
}

RxImageLayer parse_rximage(const kdl::Node& node) {
    const Children& children = layer_children(node, {"size", "clip", "position"});
    RxImageLayer layer;
    layer.size = size_child(children, SizeRule::Picture);
    layer.position = full_position(children);
    layer.clip = parser::parse_clip(children, layer.size.radius.has_value());
    return layer;
}

// Shared by rect and ellipse, which differ in the rule passed on to the size reader. The caller
// wraps the result in its own layer type.
ShapeLayer parse_shape(const kdl::Node& node, SizeRule rule) {
    const Children& children = layer_children(node, {"size", "fill", "stroke", "position"});
    ShapeLayer shape;
    if (const kdl::Node* fill = parser::optional_child(children, "fill")) {
        shape.fill = parser::parse_fill(*fill);
    }
    if (const kdl::Node* stroke = parser::optional_child(children, "stroke")) {
        shape.stroke = parser::parse_stroke(*stroke);
    }
    // Runs after both optional children are read and before position and size, so a malformed fill
    // gets its own message, and a shape with no paint is refused before its missing position.
    if (!shape.fill.has_value() && !shape.stroke.has_value()) {
        refuse("shape requires fill or stroke");
    }
    shape.position = full_position(children);
    shape.size = size_child(children, rule);
    return shape;
}

LineLayer parse_line(const kdl::Node& node) {
    const Children& children = layer_children(node, {"start", "end", "stroke"});
    LineLayer line;
    // The Point form refuses `anchor` and `rotate`, so both ends of a line are plain coordinates.
    line.start = parser::parse_position(parser::require_child(children, "start"), PositionForm::Point);
    line.end = parser::parse_position(parser::require_child(children, "end"), PositionForm::Point);
    line.stroke = parser::parse_stroke(parser::require_child(children, "stroke"));
    return line;
}

// Recursive, but no deeper than the KDL reader's block limit.
GroupLayer parse_group(const kdl::Node& node) {
    parser::check_node_entries(node, {}, 0);
    GroupLayer group;
    // There is no list of allowed names here: a child that is not `position` is taken for a layer,
    // and parse_layer refuses the unknown ones. Children are read in document order, so the first
    // bad one is reported.
    for (const kdl::Node& child : parser::require_child_block(node)) {
        if (child.name != "position") {
            group.layers.push_back(parse_layer(child));
            continue;
        }
        // The position may stand before, between or after the layers without changing their order.
        // A second one is refused when the loop reaches it, before its values are read.
        if (group.position.has_value()) {
            refuse("group contains duplicate `position` nodes");
        }
        group.position = parser::parse_position(child, PositionForm::Offset);
    }
    // Counted after the loop, so a group that holds nothing but a position is refused too.
    if (group.layers.empty()) {
        refuse("group must contain at least one layer");
    }
    return group;
}

Layer parse_layer(const kdl::Node& node) {
    // Layers are tested for a type here, ahead of their name and entries. For other nodes
    // check_node_entries looks at the type last.
    if (node.type.has_value()) {
        refuse("layer " + ticked(node.name_spelling) + " must not have a type");
    }
    const std::string& name = node.name;
    // Names are compared exactly, so `Text` and `RECT` end at the refusal below.
    if (name == "image") {
        return Layer{parse_image(node)};
    }
    if (name == "rximage") {
        return Layer{parse_rximage(node)};
    }
    if (name == "text") {
        return Layer{parse_text(node)};
    }
    if (name == "rect") {
        return Layer{RectLayer{parse_shape(node, SizeRule::Rectangle)}};
    }
    if (name == "ellipse") {
        return Layer{EllipseLayer{parse_shape(node, SizeRule::Oval)}};
    }
    if (name == "line") {
        return Layer{parse_line(node)};
    }
    if (name == "group") {
        return Layer{parse_group(node)};
    }
    refuse("unknown layer " + ticked(name));
}

}  // namespace

std::expected<Template, TemplateError> parse_template(std::string_view text) {
    // The document stays in this variable until the function returns, because the readers hold
    // references into its nodes while they work.
    auto document = kdl::parse_document(text);
    if (!document.has_value()) {
        return std::unexpected(TemplateError::invalid_kdl(document.error()));
    }
    Template result;
    // A throw leaves the loop at once. Layers already collected in `result` are dropped, as the
    // handler returns only the error.
    try {
        for (const kdl::Node& node : document->nodes) {
            result.layers.push_back(parse_layer(node));
        }
    } catch (parser::Refusal& refusal) {
        // The exception is caught by reference and used once, so its message can be moved out.
        return std::unexpected(TemplateError::invalid_template(std::move(refusal.message)));
    }
    return result;
}

}  // namespace tessaron::tmpl
