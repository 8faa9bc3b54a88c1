/*
 * Turns a tree of template layers into SVG text in two steps. write_svg_layers walks the tree and
 * appends one element per layer to `body`, while the shared RenderContext gathers what belongs to
 * the whole document: definitions, pictures, counts and the place where each top-level layer
 * starts. assemble_svg_document then puts the root element and the definitions around that same
 * body and turns the recorded places into positions in the finished text. Groups do not move their
 * children with a transform; an offset is handed down and added to the coordinates. An error stops
 * the walk at once and can leave an unfinished element in `body`, so the body is of use only after
 * success.
 */
#include "sstv_template/renderer/svg_writer.hpp"

#include <fmt/format.h>

#include <memory>
#include <utility>
#include <vector>

#include "sstv_template/renderer/layer_bounds.hpp"
#include "sstv_template/renderer/svg_image.hpp"
#include "sstv_template/renderer/svg_markup.hpp"
#include "sstv_template/renderer/svg_paint.hpp"
#include "sstv_template/renderer/variable.hpp"

namespace tessaron::tmpl {
namespace {

// The root element has to carry this namespace, as SVG readers recognise the elements by it and
// not by their names alone.
constexpr std::string_view SVG_NAMESPACE = "http://www.w3.org/2000/svg";

// How an anchor is expressed in SVG: the horizontal part by text-anchor, the vertical part by the
// baseline and, for several lines, by `factor`. The views point at string literals, so they can be
// kept freely.
struct TextAnchoring {
    std::string_view text_anchor;
    std::string_view baseline;
    double factor;  // how much of the line block lies above the anchor
};

TextAnchoring text_anchoring(Anchor anchor) {
    switch (anchor) {
        case Anchor::TopLeft:
            return {"start", "hanging", 0.0};
        case Anchor::TopCenter:
            return {"middle", "hanging", 0.0};
        case Anchor::TopRight:
            return {"end", "hanging", 0.0};
        case Anchor::Center:
            return {"middle", "central", 0.5};
        case Anchor::BottomLeft:
            return {"start", "text-after-edge", 1.0};
        case Anchor::BottomCenter:
            return {"middle", "text-after-edge", 1.0};
        case Anchor::BottomRight:
            return {"end", "text-after-edge", 1.0};
    }
    // Reached only by a value outside the enumerators, which is then treated as TopLeft. The
    // switch has no default, so compilers can warn when an anchor is added without a case.
    return {"start", "hanging", 0.0};
}

// Every line feed starts a line, so the result is never empty; a CR before it is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The lines are views into `text`, which must outlive them. "a\r\nb\n" gives "a", "b" and an
    // empty third line. A CR at the very end of the text is dropped as well, while one in the
    // middle of a line stays.
    std::vector<std::string_view> lines;
    while (true) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            return lines;
        }
        text.remove_prefix(end + 1);
    }
}

void write_box(std::string& body, const LayerBox& box) {
    write_attribute(body, "x", box.x);
    write_attribute(body, "y", box.y);
    write_attribute(body, "width", box.width);
    write_attribute(body, "height", box.height);
}

// SVG describes an ellipse by its centre and radii, so a box at x 10 with width 40 becomes cx 30
// and rx 20.
void write_ellipse_box(std::string& body, const LayerBox& box) {
    write_attribute(body, "cx", box.x + box.width * 0.5);
    write_attribute(body, "cy", box.y + box.height * 0.5);
    write_attribute(body, "rx", box.width * 0.5);
    write_attribute(body, "ry", box.height * 0.5);
}

// Writes a rect or an ellipse. The box is resolved first, so a bad size or position leaves `body`
// untouched, whereas a failing radius, paint or rotation leaves a started tag behind.
[[nodiscard]] std::expected<void, TemplateError> write_shape(RenderContext& context, std::string& body,
                                                             std::string_view element,
                                                             const ShapeLayer& shape, Point offset) {
    const auto box = resolve_layer_box(shape.size, shape.position, context.frame, std::nullopt, offset);
    if (!box) {
        return std::unexpected(box.error());
    }
    body += '<';
    body += element;
    // Only a rect uses the corner radius; any other element name takes the ellipse attributes, so
    // a third shape would need a branch of its own.
    if (element == "rect") {
        write_box(body, *box);
        if (shape.size.radius) {
            const auto radius = resolve_length(*shape.size.radius, context.frame, std::nullopt);
            if (!radius) {
                return std::unexpected(radius.error());
            }
            write_attribute(body, "rx", *radius);
            write_attribute(body, "ry", *radius);
        }
    } else {
        write_ellipse_box(body, *box);
    }
    if (auto painted = write_fill_and_stroke(context, body, shape.fill, shape.stroke); !painted) {
        return painted;
    }
    // The turn is about the layer's own position moved by `offset`, which is not the centre of the
    // box unless the anchor puts it there.
    if (auto rotated = write_rotation(body, shape.position, context.frame, offset, std::nullopt); !rotated) {
        return rotated;
    }
    body += "/>";
    return {};
}

[[nodiscard]] std::expected<void, TemplateError> write_line(const RenderContext& context, std::string& body,
                                                            const LineLayer& line, Point offset) {
    const auto start = resolve_point(line.start, context.frame, std::nullopt);
    if (!start) {
        return std::unexpected(start.error());
    }
    const auto end = resolve_point(line.end, context.frame, std::nullopt);
    if (!end) {
        return std::unexpected(end.error());
    }
    // The order has to match `names` below. The check for finite values comes after the offset is
    // added, because two finite numbers can still add up to infinity.
    const double ends[] = {start->x + offset.x, start->y + offset.y, end->x + offset.x, end->y + offset.y};
    body += "<line";
    const std::string_view names[] = {"x1", "y1", "x2", "y2"};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto coordinate = finite_geometry(ends[i]);
        if (!coordinate) {
            return std::unexpected(coordinate.error());
        }
        write_attribute(body, names[i], *coordinate);
    }
    write_attribute(body, "fill", "none");
    if (auto stroked = write_stroke(body, line.stroke, context.frame, std::nullopt); !stroked) {
        return stroked;
    }
    body += "/>";
    return {};
}

[[nodiscard]] std::expected<void, TemplateError> write_text(RenderContext& context, std::string& body,
                                                            const TextLayer& text, Point offset,
                                                            std::string_view label) {
    // The font size is resolved without a font size to refer to, as it is the one being found. The
    // position, stroke and rotation further down are given `fs`, so this must come first.
    const auto font_size = resolve_length(text.font.size, context.frame, std::nullopt);
    if (!font_size) {
        return std::unexpected(font_size.error());
    }
    const double fs = *font_size;
    const auto point = resolve_point(text.position, context.frame, fs);
    if (!point) {
        return std::unexpected(point.error());
    }
    const TextAnchoring anchoring = text_anchoring(text.position.anchor);
    // Variables are expanded before the text is counted and split, so the limits apply to what is
    // really drawn and a line feed inside a value starts a new line. `lines` points into
    // `expanded`, which therefore has to live to the end of the function.
    const auto expanded = expand_variables(text.text, context.render_inputs.template_variables);
    if (!expanded) {
        return std::unexpected(expanded.error());
    }
    if (auto spent = spend_text(*expanded, fs, context.frame, context.text_spent, label); !spent) {
        return spent;
    }
    const std::vector<std::string_view> lines = split_lines(*expanded);
    const double advance = text.font.leading * fs;
    const auto x = finite_geometry(point->x + offset.x);
    // Moves the first line up so that the whole block, not its first line, sits at the anchor.
    // With three lines of font size 20 and leading 1.5 the advance is 30 and the last line lies 60
    // below the first: a top anchor moves nothing, a centre anchor moves up 30, which puts the
    // middle line on the anchor, and a bottom anchor moves up 60, which puts the last line there.
    const auto y = finite_geometry(point->y + offset.y -
                                   static_cast<double>(lines.size() - 1) * advance * anchoring.factor);
    if (!x || !y || !finite_geometry(advance)) {
        return std::unexpected(TemplateError::render_dimensions(RENDER_GEOMETRY_NOT_FINITE));
    }

    body += "<text";
    write_attribute(body, "x", *x);
    write_attribute(body, "y", *y);
    write_attribute(body, "text-anchor", anchoring.text_anchor);
    write_attribute(body, "dominant-baseline", anchoring.baseline);
    // The family is free text from the template and may hold characters that have a meaning in
    // markup; the attributes around it are numbers or fixed words.
    write_attribute(body, "font-family", escape_svg_text(text.font.family));
    write_attribute(body, "font-size", fs);
    write_attribute(body, "font-weight", std::to_string(text.font.weight));
    write_attribute(body, "font-style", text.font.style == FontStyle::Italic ? "italic" : "normal");
    write_fill(context, body, text.fill);
    if (text.stroke) {
        if (auto stroked = write_stroke(body, *text.stroke, context.frame, fs); !stroked) {
            return stroked;
        }
        // A stroke runs along the outline, half inside the letter and half outside. Painted first,
        // its inner half is covered by the fill, so the letters keep their weight and a width of 4
        // shows as 2 around them. Round joins keep sharp corners from growing spikes.
        write_attribute(body, "paint-order", "stroke fill");
        write_attribute(body, "stroke-linejoin", "round");
    }
    // Takes the layer's position and not the raised `y`, so a text of several lines turns about
    // its anchor and not about its first line.
    if (auto rotated = write_rotation(body, text.position, context.frame, offset, fs); !rotated) {
        return rotated;
    }
    body += '>';
    if (lines.size() == 1) {
        body += escape_svg_text(lines.front());
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            body += "<tspan";
            // Each line sets x again: without it the line would go on where the previous one
            // ended, and text-anchor would not align it by itself. dy is relative to the line
            // before, so the first line has none and stays at the y of the text element.
            write_attribute(body, "x", *x);
            if (i > 0) {
                write_attribute(body, "dy", advance);
            }
            body += '>';
            body += escape_svg_text(lines[i]);
            body += "</tspan>";
        }
    }
    body += "</text>";
    return {};
}

// Declared ahead because write_layers and write_group call each other, one round for each level of
// nesting.
[[nodiscard]] std::expected<void, TemplateError> write_layers(RenderContext& context, std::string& body,
                                                              std::span<const Layer> layers, Point offset,
                                                              std::string_view parent_path,
                                                              std::size_t depth);

[[nodiscard]] std::expected<void, TemplateError> write_group(RenderContext& context, std::string& body,
                                                             const GroupLayer& group, Point offset,
                                                             std::string_view path, std::size_t depth) {
    Point inner = offset;
    body += "<g";
    if (group.position) {
        const auto point = resolve_point(*group.position, context.frame, std::nullopt);
        if (!point) {
            return std::unexpected(point.error());
        }
        // Children are placed relative to the group: a group at (10, 20) under an offset of (5, 5)
        // hands (15, 25) down. The rotation below still gets the outer `offset`, because
        // write_rotation adds the position itself; with `inner` the position would count twice.
        inner = {offset.x + point->x, offset.y + point->y};
        if (auto rotated = write_rotation(body, *group.position, context.frame, offset, std::nullopt);
            !rotated) {
            return rotated;
        }
    }
    body += '>';
    // The group's path goes along unchanged and its children add their own number, so the third
    // layer of the second group is 2.3. A group without a position passes its offset on as it is
    // and writes no rotation.
    if (auto written = write_layers(context, body, group.layers, inner, path, depth + 1); !written) {
        return written;
    }
    body += "</g>";
    return {};
}

// `depth` counts the groups around `layers`; `parent_path` numbers the innermost one ("" at the top).
std::expected<void, TemplateError> write_layers(RenderContext& context, std::string& body,
                                                std::span<const Layer> layers, Point offset,
                                                std::string_view parent_path, std::size_t depth) {
    for (std::size_t index = 0; index < layers.size(); ++index) {
        const Layer& layer = layers[index];
        const std::string path =
            parent_path.empty() ? std::to_string(index + 1) : fmt::format("{}.{}", parent_path, index + 1);
        const std::string label = layer_label(path, layer);
        // Only top-level layers are recorded, so a group and all it holds stay one piece when the
        // document is later split at these places. The size is taken before the layer writes
        // anything, which makes it the position of its first character.
        if (depth == 0) {
            context.layer_starts.push_back(body.size());
        }
        // The count lives in the context and runs on through nested groups, so it covers the whole
        // document, groups included, and the first layer is number 1. Both checks come before the
        // layer writes its markup and before a group descends to its children.
        if (auto placed = check_layer_place(layer, ++context.layers_written, depth, label); !placed) {
            return placed;
        }
        if (auto bounded = check_layer_bounds(layer, context.frame, label); !bounded) {
            return bounded;
        }
        // `if constexpr` compiles only the branch that fits the kind. The last branch takes
        // whatever is not named above, so a new kind of layer without a branch ends up at
        // write_group and fails to compile unless it converts to a GroupLayer.
        const auto written = std::visit(
            [&](const auto& kind) -> std::expected<void, TemplateError> {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, ImageLayer>) {
                    return write_image_layer(context, body, kind, offset);
                } else if constexpr (std::is_same_v<Kind, RxImageLayer>) {
                    return write_rximage_layer(context, body, kind, offset);
                } else if constexpr (std::is_same_v<Kind, TextLayer>) {
                    return write_text(context, body, kind, offset, label);
                } else if constexpr (std::is_same_v<Kind, RectLayer>) {
                    return write_shape(context, body, "rect", kind, offset);
                } else if constexpr (std::is_same_v<Kind, EllipseLayer>) {
                    return write_shape(context, body, "ellipse", kind, offset);
                } else if constexpr (std::is_same_v<Kind, LineLayer>) {
                    return write_line(context, body, kind, offset);
                } else {
                    return write_group(context, body, kind, offset, path, depth);
                }
            },
            layer.kind);
        if (!written) {
            return written;
        }
    }
    return {};
}

}  // namespace

// Starts at depth 0 with an empty path, so the layers are numbered from 1. The starts noted in
// `context` are positions in `body`, so both have to go on to assemble_svg_document together, with
// nothing inserted in front of what was written.
std::expected<void, TemplateError> write_svg_layers(RenderContext& context, std::string& body,
                                                    std::span<const Layer> layers, Point offset) {
    return write_layers(context, body, layers, offset, "", 0);
}

// Takes the context over, as its pictures are moved into the result. `body` must be the one the
// context's layer starts were measured in.
SvgDocument assemble_svg_document(RenderContext&& context, std::string_view body) {
    std::string text = "<svg";
    write_attribute(text, "xmlns", SVG_NAMESPACE);
    write_attribute(text, "width", std::to_string(context.frame.width));
    write_attribute(text, "height", std::to_string(context.frame.height));
    write_attribute(
        text, "viewBox",
        "0 0 " + std::to_string(context.frame.width) + " " + std::to_string(context.frame.height));
    text += '>';
    // The definitions stand before the first layer and so belong to the head of the document.
    // SvgRasteriser compares that head before it reuses drawn layers, so a changed gradient makes
    // it draw them again.
    if (!context.defs.empty()) {
        text += "<defs>";
        text += context.defs;
        text += "</defs>";
    }
    std::vector<std::size_t> layer_edges;
    layer_edges.reserve(context.layer_starts.size() + 1);
    // Has to run before `body` is appended, while text.size() is still the length of the head.
    // With a head of 100 characters, starts 0 and 40 and a body of 90, the edges are 100, 140 and
    // 190.
    for (const std::size_t start : context.layer_starts) {
        layer_edges.push_back(text.size() + start);
    }
    // The last edge marks the end of the last layer, where the closing tag begins. A document
    // without layers has this edge alone, which the rasteriser takes as no split at all.
    layer_edges.push_back(text.size() + body.size());
    text += body;
    text += "</svg>";
    return {std::move(text), std::make_shared<const ImageRegistry>(std::move(context.images)),
            std::move(layer_edges)};
}

}  // namespace tessaron::tmpl
