/*
 * Runs whole template texts through parse_template and checks either the error message or the
 * complete layer model. The helpers at the top put a document together from valid pieces, so that
 * a case can replace one piece with a bad one. Two tables pin the refusals: one for the wording,
 * one for which of several mistakes is reported first. The remaining tests cover syntax errors,
 * nesting depth, empty documents, two full templates, the limits of font values and the spelling
 * of text.
 */
#include "sstv_template/parser/template_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tessaron::tmpl {
namespace {

using namespace std::string_view_literals;

// Valid pieces shared by the helpers below. This font leaves out `style` and `leading`, so it is
// read with Normal and 1.2. The size stays in the string because a missing one is refused, though
// later than the other font properties.
constexpr std::string_view FONT = R"(font family="Sans" size=(fh)8 weight=400)";
constexpr std::string_view FILL = R"(fill color="#ffffff")";
constexpr std::string_view POSITION = "position x=(fw)5 y=(fh)5";
constexpr std::string_view SIZE = "size width=(fw)10 height=(fh)10";

// Writes a node with a child block, one child to a line, since a line break ends a KDL node. For
// example block("rect", {FILL}) gives `rect {`, the indented fill and `}`. With no children the
// block is still written, but empty, which matters to the cases that must get past the check for a
// missing block. A child may itself be the result of block, which is how nested groups are made.
std::string block(std::string_view head, std::initializer_list<std::string_view> children) {
    std::string text(head);
    text += " {\n";
    for (std::string_view child : children) {
        text += "    ";
        text += child;
        text += '\n';
    }
    return text + "}\n";
}

// A text layer with the given children in place of the usual font, fill and position.
std::string text_layer(std::string_view font = FONT, std::string_view fill = FILL,
                       std::string_view position = POSITION) {
    return block(R"(text "Hi")", {font, fill, position});
}

// Takes the size first because the cases vary it more often than the fill. The order of children
// in the text does not matter to a valid template, as the readers look them up by name.
std::string rect_layer(std::string_view size = SIZE, std::string_view fill = FILL,
                       std::string_view position = POSITION) {
    return block("rect", {fill, position, size});
}

// An empty `clip` leaves a blank line in the block, which KDL does not count as a node, so the
// same helper serves images with and without a clip.
std::string image_layer(std::string_view size, std::string_view clip = "") {
    return block(R"(image "logo.png")", {POSITION, size, clip});
}

// Puts the stops into a fill block and the block into a text layer in place of its usual fill. The
// font before it is valid, so the first mistake met is in the fill.
std::string gradient_fill(std::string_view head, std::initializer_list<std::string_view> stops) {
    return text_layer(FONT, block(head, stops));
}

// The error as text, or a fixed marker when the template was accepted. With the marker a case that
// should fail but parses shows up as an ordinary mismatch, and the error of a successful result is
// not touched.
std::string message_of(const std::string& text) {
    const auto parsed = parse_template(text);
    if (parsed.has_value()) {
        return "(parsed)";
    }
    return to_string(parsed.error());
}

// Adds the prefix of a template error, so the tables hold the bare message. A syntax error prints
// another prefix, so a case whose text is not valid KDL fails the comparison instead of passing by
// accident.
std::string invalid(std::string_view message) {
    return "invalid template: " + std::string(message);
}

// Pins the wording of the refusals. Some documents hold more than the mistake they are listed for:
// `(x)text "Hi"` also lacks a child block, and a font swapped in alone may hide nothing else. The
// expected message is then the one the parser reaches first.
TEST(TemplateParser, RefusesEachMistakeWithItsMessage) {
    struct Case {
        std::string text;
        std::string_view message;
    };
    // Calls of replace(0, 4, ...) overwrite the layer's name at the start of the built text. The
    // message with `\0` carries the `sv` suffix, as a view made from a plain literal would stop at
    // the null byte. Raw strings take the `~` delimiter where the document contains `)"`, which
    // would end them early. In UTF-8 `#ffé00` is seven bytes, the é taking two, so it passes the
    // length check of parse_color and is refused at the digits. The colour `#12` sits three groups
    // deep and shows that a refusal comes out of the recursion unchanged.
    const Case cases[] = {
        // layers
        {"(x)text \"Hi\"", "layer `text` must not have a type"},
        {text_layer().replace(0, 4, "Text"), "unknown layer `Text`"},
        {rect_layer().replace(0, 4, "RECT"), "unknown layer `RECT`"},
        {"\"shape\" {}", "unknown layer `shape`"},
        // entries
        {text_layer(FONT, FILL, "position X=(fw)5 y=(fh)5"), "unknown property `X` on `position`"},
        {text_layer(FONT, FILL, "position x=(fw)5 x=(fw)5 y=(fh)5"), "duplicate property `x` on `position`"},
        {block(R"(text "a" "b")", {FONT, FILL, POSITION}), "`text` requires 1 positional argument(s)"},
        {block(R"(rect "a")", {FILL, POSITION, SIZE}), "`rect` requires 0 positional argument(s)"},
        {text_layer(R"((f)font family="Sans" size=(fh)8 weight=400)"), "node `font` must not have a type"},
        // children
        {"text \"Hi\"", "`text` requires a child block"},
        {"rximage", "`rximage` requires a child block"},
        {block(R"(text "Hi")", {FONT, FILL, POSITION, "color"}), "unknown child `color`"},
        {block(R"(text "Hi")", {FILL, POSITION}), "missing child `font`"},
        {block(R"(text "Hi")", {FONT, FILL, POSITION, FONT}), "duplicate child `font`"},
        {block("rect", {FILL, FILL, POSITION, SIZE}), "duplicate child `fill`"},
        {image_layer(SIZE, "clip shape=circle\n    clip shape=circle"), "duplicate child `clip`"},
        // arguments
        {block("text 5", {FONT, FILL, POSITION}), "`text` argument must be a string"},
        {block("image #null", {POSITION, SIZE}), "`image` argument must be a string"},
        {block(R"(image "img/../../x.png")", {POSITION, SIZE}),
         "image reference `img/../../x.png` reaches outside the template directory"},
        {block(R"(image "/etc/x.png")", {POSITION, SIZE}),
         "image reference `/etc/x.png` reaches outside the template directory"},
        {block(R"(image "a\u{0}b.png")", {POSITION, SIZE}),
         "image reference `a\0b.png` reaches outside the template directory"sv},
        // property readers
        {text_layer("font size=(fh)8 weight=400"), "`font` requires property `family`"},
        {text_layer("font family=5 size=(fh)8 weight=400"), "property `family` must be a string"},
        {text_layer(R"(font family="Sans" size=(fh)8)"), "`font` requires property `weight`"},
        {text_layer(R"(font family="Sans" size=(fh)8 weight=400.0)"), "property `weight` must be an integer"},
        {text_layer(FONT, FILL, R"(position x=(fw)5 y=(fh)5 rotate="a")"),
         "property `rotate` must be a number"},
        {text_layer(FONT, FILL, "position x=(fw)5 y=(fh)5 rotate=#inf"), "property `rotate` must be finite"},
        {text_layer(FONT, FILL, "position x=(fw)5 y=(fh)5 rotate=(fw)10"),
         "property `rotate` must not have a unit"},
        {text_layer(FONT, FILL, "position x=(fw)#nan y=(fh)5"), "property `x` must be finite"},
        {text_layer(FONT, FILL, "position x=10 y=(fh)5"), "property `x` requires a unit"},
        {text_layer(FONT, FILL, "position x=(px)10 y=(fh)5"), "unknown length unit `(px)`"},
        {text_layer(FONT, FILL, R"~(position x=(fw)"10" y=(fh)5)~"), "property `x` must be a number"},
        {text_layer(FONT, FILL, "position x=(fw)5"), "`position` requires property `y`"},
        {rect_layer("size width=(fw)-5 height=(fh)10"), "property `width` must be finite and non-negative"},
        {rect_layer("size width=(fw)#inf height=(fh)10"), "property `width` must be finite and non-negative"},
        {text_layer(R"(font family="Sans" weight=400)"), "`font` requires property `size`"},
        // colours
        {text_layer(FONT, R"(fill color="ff0000")"), "color `ff0000` must start with #"},
        {text_layer(FONT, R"(fill color="")"), "color `` must start with #"},
        {text_layer(FONT, R"(fill color="#f00")"), "color `#f00` must be #RRGGBB or #RRGGBBAA"},
        {text_layer(FONT, R"(fill color="#gg0000")"), "color `#gg0000` is invalid"},
        {text_layer(FONT, R"(fill color="#ffé00")"), "color `#ffé00` is invalid"},
        // keywords
        {text_layer(FONT, FILL, "position x=(fw)5 y=(fh)5 anchor=left"), "unknown anchor `left`"},
        {image_layer("size width=(fw)10 fit=fill"), "unknown image fit `fill`"},
        {text_layer(R"(font family="Sans" size=(fh)8 weight=400 style=bold)"), "unknown font style `bold`"},
        {gradient_fill("fill gradient=conic", {}), "unknown gradient `conic`"},
        {image_layer(SIZE, "clip shape=square"), "unknown clip shape `square`"},
        // fonts
        {text_layer(R"(font family="" size=(fh)8 weight=400)"), "font family must not be empty"},
        {text_layer(R"(font family="Sans" size=(fh)8 weight=0)"), "font weight must be between 1 and 1000"},
        {text_layer(R"(font family="Sans" size=(fh)8 weight=1001)"),
         "font weight must be between 1 and 1000"},
        {text_layer(R"(font family="Sans" size=(fh)8 weight=400 leading=-0.5)"),
         "font leading must not be negative"},
        // sizes and clips
        {rect_layer("size fit=cover"), "size requires width or height"},
        {rect_layer("size height=(fh)10"), "shape size requires both width and height"},
        {image_layer("size width=(fw)10 fit=contain aspect=contain"),
         "size cannot specify both `fit` and `aspect`"},
        {block("ellipse", {FILL, POSITION, "size width=(fw)10 height=(fh)10 radius=(fw)1"}),
         "this layer has no corner to round"},
        {image_layer("size width=(fw)10 radius=(fw)1", "clip shape=circle"),
         "a clipped layer has no corner to round"},
        // fills
        {gradient_fill(R"(fill gradient=linear color="#ffffff")", {}),
         "fill cannot specify both `color` and `gradient`"},
        {gradient_fill("fill gradient=radial angle=45", {}), "a radial gradient has no `angle`"},
        {text_layer(FONT, R"(fill color="#ffffff" angle=45)"), "`angle` requires `gradient`"},
        {gradient_fill(R"(fill color="#ffffff")", {}), "solid fill must not contain stops"},
        {text_layer(FONT, "fill gradient=linear"), "`fill` requires a child block"},
        // gradient stops
        {gradient_fill("fill gradient=linear", {R"(stop offset=0 color="#000000")", "start"}),
         "unknown child `start`"},
        {gradient_fill("fill gradient=linear", {R"(stop color="#000000")"}),
         "`stop` requires property `offset`"},
        {gradient_fill("fill gradient=linear", {R"(stop offset=1.5 color="#000000")"}),
         "stop offset must be between 0 and 1"},
        {gradient_fill("fill gradient=linear",
                       {R"(stop offset=0.6 color="#000000")", R"(stop offset=0.4 color="#000000")"}),
         "stop offsets must not decrease"},
        {gradient_fill("fill gradient=radial", {R"(stop offset=0 color="#000000")"}),
         "a gradient requires at least two stops"},
        {gradient_fill("fill gradient=radial", {}), "a gradient requires at least two stops"},
        // shapes and groups
        {block("rect", {POSITION, SIZE}), "shape requires fill or stroke"},
        {block("group", {"position x=(fw)1 y=(fh)1", rect_layer(), "position x=(fw)2 y=(fh)2"}),
         "group contains duplicate `position` nodes"},
        {"group {}", "group must contain at least one layer"},
        {block("group", {"position x=(fw)1 y=(fh)1"}), "group must contain at least one layer"},
        {block("group", {block("group", {block("group", {rect_layer(SIZE, R"(fill color="#12")")})})}),
         "color `#12` must be #RRGGBB or #RRGGBBAA"},
        {block("group", {block("position x=(fw)1 y=(fh)1 anchor=center", {})}),
         "unknown property `anchor` on `position`"},
        {block("line", {"start x=(fw)0 y=(fh)0 rotate=5", "end x=(fw)1 y=(fh)1",
                        "stroke color=\"#000000\" width=(fw)1"}),
         "unknown property `rotate` on `start`"},
        {block("line", {"start x=(fw)0 y=(fh)0", "end x=(fw)1 y=(fh)1"}), "missing child `stroke`"},
    };
    // EXPECT_EQ lets the loop go on after a failure, and the document is printed to tell the cases
    // apart.
    for (const Case& c : cases) {
        EXPECT_EQ(message_of(c.text), invalid(c.message)) << c.text;
    }
}

// Pins the order of the checks, with documents that hold two or more mistakes. Moving a read in a
// layer or part reader can leave the other tests passing and still fail here.
TEST(TemplateParser, GivesTheFirstMistakeWhereTwoMeet) {
    struct Case {
        std::string text;
        std::string_view message;
    };
    // The first case has a layer type, an unknown property, a surplus argument and no child block,
    // and must report the type. The next ones remove the earlier mistakes to expose later checks.
    // In the last case the group's `x` lacks a unit, its `y` is missing, it has no layer, and an
    // unknown layer `Text` follows; `x` is read before the rest is looked at, so its message wins.
    const Case cases[] = {
        // the layer's type comes first, then properties, then the argument count, then a node's type
        {"(x)rect \"a\" foo=1", "layer `rect` must not have a type"},
        {block(R"(rect "a" foo=1)", {FILL, POSITION, SIZE}), "unknown property `foo` on `rect`"},
        {text_layer(R"(font family="Sans" family="Sans" size=(fh)8 weight=400 other=1)"),
         "duplicate property `family` on `font`"},
        {text_layer(R"((f)font "Sans" family="Sans" size=(fh)8 weight=400)"),
         "`font` requires 0 positional argument(s)"},
        // children: names are all checked before any child is read
        {block(R"(text "Hi")", {"colour", FILL}), "unknown child `colour`"},
        // a text layer reads font, fill, position and only then the font's size
        {text_layer(R"(font family="Sans" weight=400)", R"(fill color="red")"),
         "color `red` must start with #"},
        {text_layer(R"(font family="Sans" weight=400)", FILL, "position y=(fh)5"),
         "`position` requires property `x`"},
        // an image reads its position before its size, an rximage the reverse
        {block(R"(image "logo.png")", {"size", "position"}), "`position` requires property `x`"},
        {block("rximage", {"size", "position"}), "size requires width or height"},
        // a shape's fill and stroke come before its position
        {block("rect", {"position", SIZE}), "shape requires fill or stroke"},
        {block("rect", {"stroke width=(fw)1", "position"}), "`stroke` requires property `color`"},
        // lengths: kind, then finiteness and sign, then the unit
        {rect_layer(R"(size width="10" height=(fh)10)"), "property `width` must be a number"},
        {rect_layer("size width=-5 height=(fh)10"), "property `width` must be finite and non-negative"},
        {text_layer(FONT, FILL, "position x=#nan y=(fh)5"), "property `x` must be finite"},
        {text_layer(FONT, FILL, R"~(position x=(fw)5 y=(fh)5 rotate=(deg)"a")~"),
         "property `rotate` must not have a unit"},
        // colours: the "#" before the length
        {text_layer(FONT, R"(fill color="f00")"), "color `f00` must start with #"},
        // sizes: the dimensions before fit and aspect, the conflict before the keyword
        {image_layer("size fit=cover aspect=cover"), "size requires width or height"},
        {image_layer("size width=(fw)1 fit=a aspect=b"), "size cannot specify both `fit` and `aspect`"},
        // clips: the shape before the corner
        {image_layer("size width=(fw)10 radius=(fw)1", "clip shape=star"), "unknown clip shape `star`"},
        // fills: the conflict before the gradient's name, the angle before the block
        {gradient_fill(R"(fill gradient=spiral color="#ffffff")", {}),
         "fill cannot specify both `color` and `gradient`"},
        {text_layer(FONT, "fill gradient=radial angle=1"), "a radial gradient has no `angle`"},
        // stops: every name before any stop is read
        {gradient_fill("fill gradient=linear", {"stop offset=7", "point"}), "unknown child `point`"},
        // groups: in document order
        {block("group", {block("rect", {}), "position x=(fw)1 y=(fh)1", "position x=(fw)1 y=(fh)1"}),
         "shape requires fill or stroke"},
        // layers: the first failing one
        {block("group", {"position x=1"}) + "Text \"a\"", "property `x` requires a unit"},
    };
    // The same comparison as in the table of single messages, so an order that changed shows the
    // message that was reached instead.
    for (const Case& c : cases) {
        EXPECT_EQ(message_of(c.text), invalid(c.message)) << c.text;
    }
}

// A document the KDL reader rejects gives one fixed sentence, whatever the syntax error is. The
// prefix differs from that of a template error, which is why `invalid` is not used here.
TEST(TemplateParser, ReportsSyntaxErrorsWithTheFixedText) {
    // The texts are an unclosed string, an unclosed block, a stray closing brace, a property
    // without a value and a type annotation with nothing after it. The list holds character
    // pointers, and each turn of the loop makes a string from one.
    for (const std::string text : {"text \"unterminated", "rect {", "}", "a=", "rect (fw)"}) {
        EXPECT_EQ(message_of(text), "invalid KDL template: Failed to parse KDL document") << text;
    }
}

// Wraps one valid rect in `depth` groups. With depth 2 the text is two openings, the rect and two
// closing braces. The rect is needed because a group without a layer is refused, which would hide
// what the test is after. The text is built in loops, so the helper itself does not recurse at
// great depth.
std::string nested_groups(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "group {\n";
    }
    text += rect_layer();
    for (int i = 0; i < depth; ++i) {
        text += "}\n";
    }
    return text;
}

// Tries both sides of the depth limit without naming its value: 100 levels must parse, 100,000
// must be refused with an error rather than exhaust the stack.
TEST(TemplateParser, NestsGroupsFreelyButRefusesExhaustingDepth) {
    // Kept in a variable for the whole test, because the pointer below walks through the layers it
    // owns.
    const auto nested = parse_template(nested_groups(100));
    ASSERT_TRUE(nested.has_value());
    const Layer* layer = &nested->layers.at(0);
    // Goes down one group per turn. Fatal assertions guard the steps that follow: without a group
    // there is nothing to dereference, and without exactly one layer index 0 may not exist or may
    // not be the way down.
    for (int level = 0; level < 100; ++level) {
        const auto* group = std::get_if<GroupLayer>(&layer->kind);
        ASSERT_NE(group, nullptr) << level;
        ASSERT_EQ(group->layers.size(), 1u);
        // A group without a `position` child keeps an empty optional. It is not given a position
        // of zero.
        EXPECT_FALSE(group->position.has_value());
        layer = &group->layers[0];
    }
    // After 100 turns the pointer has left the innermost group and stands on the rect.
    EXPECT_TRUE(std::holds_alternative<RectLayer>(layer->kind));

    // The message is that of a syntax error, so the refusal comes from the KDL reader.
    // parse_template returns before the first call of parse_layer, and the recursion of
    // parse_group does not start.
    EXPECT_EQ(message_of(nested_groups(100'000)), "invalid KDL template: Failed to parse KDL document");
}

// A document may have no layers at all, unlike a group, which needs at least one.
TEST(TemplateParser, EmptyOrCommentOnlyDocumentsHaveNoLayers) {
    // In KDL `/-` comments out the whole node after it, block included. The child `nonsense` is
    // therefore not seen by the layer readers, and neither is the rect without a fill.
    for (const std::string text : {"", "\n\n", "// a comment\n/* block */\n", "/-rect { nonsense }"}) {
        const auto parsed = parse_template(text);
        // Fatal, since the next line reads the result through the arrow operator.
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_TRUE(parsed->layers.empty()) << text;
    }
}

// Builders that let an expected layer read like its template: fw(50) stands for `(fw)50`.
Length fw(double value) {
    return {value, LengthUnit::FrameWidth};
}
Length fh(double value) {
    return {value, LengthUnit::FrameHeight};
}

// Fills in what parse_position gives when a node leaves it out: the top-left anchor and a rotation
// of 0.0. A position with a rotation has to be written out in full.
Position at(Length x, Length y, Anchor anchor = Anchor::TopLeft) {
    return {x, y, anchor, 0.0};
}

// What both `#ffffff` and `#FFFFFF` read as; six digits leave alpha at 255.
constexpr Color WHITE{255, 255, 255, 255};

// Reads one template with five of the seven layer kinds and compares the whole model. The ellipse
// and the group have their own test below.
TEST(TemplateParser, ReadsAQsoCardIntoItsLayers) {
    // The text is a raw literal, so the `\n` in the report line reaches the KDL reader as a
    // backslash and an n and is turned into a line break there. The `//` line is a KDL comment and
    // makes no layer. The layers list their children in different orders on purpose of coverage:
    // the rximage gives its size before its position, the rect after it.
    const auto parsed = parse_template(R"~(
// A QSO card: the received picture, a gradient band, both call signs, the report and a logo.
rximage {
    size width=(fw)100 height=(fh)100 fit=cover
    position x=(fw)0 y=(fh)0
}
rect {
    fill gradient=linear angle=90 {
        stop offset=0 color="#00000000"
        stop offset=1 color="#000000c0"
    }
    position x=(fw)0 y=(fh)100 anchor=bottom-left
    size width=(fw)100 height=(fh)30
}
text "${contact.callsign} de ${station.callsign}" {
    font family="DejaVu Sans" size=(fh)9 weight=700
    fill color="#FFFFFF"
    position x=(fw)50 y=(fh)80 anchor=top-center
    stroke color="#000000" width=(em)0.05
}
text "UR ${report.sent}\n${tx.timestamp.utc:%H:%M} UTC" {
    font family="DejaVu Sans" size=(fh)5 weight=400 style=italic leading=1.0
    fill color="#ffffff"
    position x=(fw)3 y=(fh)97 anchor=bottom-left
}
image "img/logo.png" {
    position x=(fw)97 y=(fh)3 anchor=top-right
    size height=(fh)15 aspect=contain
    clip shape=circle
}
line {
    start x=(fw)3 y=(fh)75
    end x=(fw)97 y=(fh)75
    stroke color="#ffffff80" width=(fh)0.5
}
)~");
    // Stops the test when the template is refused, because *parsed is read at the end, and prints
    // the message that explains it.
    ASSERT_TRUE(parsed.has_value()) << to_string(parsed.error());

    // The layers stand in document order. Values left out in the text appear here as their
    // defaults: Contain for the rect's fit, 1.2 for the leading of the first text, an empty stroke
    // on the second. The image gives only a height, so its width is empty. The alpha pairs come
    // out as 0xc0 = 192 and 0x80 = 128. The placeholders in `${...}` stay as written.
    const Template expected{{
        Layer{RxImageLayer{at(fw(0), fh(0)), LayerSize{fw(100), fh(100), Fit::Cover, std::nullopt},
                           std::nullopt}},
        Layer{RectLayer{
            {at(fw(0), fh(100), Anchor::BottomLeft), LayerSize{fw(100), fh(30), Fit::Contain, std::nullopt},
             Fill(LinearFill{90.0, {{0.0, {0, 0, 0, 0}}, {1.0, {0, 0, 0, 0xc0}}}}), std::nullopt}}},
        Layer{TextLayer{"${contact.callsign} de ${station.callsign}",
                        Font{"DejaVu Sans", fh(9), 700, FontStyle::Normal, 1.2}, SolidFill{WHITE},
                        at(fw(50), fh(80), Anchor::TopCenter),
                        Stroke{{0, 0, 0, 255}, {0.05, LengthUnit::Em}}}},
        Layer{TextLayer{"UR ${report.sent}\n${tx.timestamp.utc:%H:%M} UTC",
                        Font{"DejaVu Sans", fh(5), 400, FontStyle::Italic, 1.0}, SolidFill{WHITE},
                        at(fw(3), fh(97), Anchor::BottomLeft), std::nullopt}},
        Layer{ImageLayer{"img/logo.png", at(fw(97), fh(3), Anchor::TopRight),
                         LayerSize{std::nullopt, fh(15), Fit::Contain, std::nullopt}, ClipShape::Circle}},
        Layer{LineLayer{at(fw(3), fh(75)), at(fw(97), fh(75)), Stroke{{255, 255, 255, 128}, fh(0.5)}}},
    }};
    // One comparison of the whole model, so an extra layer, a lost field or a changed default
    // fails the test.
    EXPECT_EQ(*parsed, expected);
}

// Covers what the card leaves out: groups with and without an offset, an ellipse, a radial fill
// and a rounded rect.
TEST(TemplateParser, ReadsGroupsWithTheirOffsetsAndShapes) {
    const auto parsed = parse_template(R"~(
group {
    position x=(fw)10 y=(fh)-5 rotate=-8
    ellipse {
        stroke color="#ff0000" width=(fw)0.5
        position x=(fw)0 y=(fh)0 anchor=center
        size width=(fw)20 height=(fh)20
    }
    group {
        rect {
            fill gradient=radial {
                stop offset=0 color="#ffffff"
                stop offset=1 color="#ffffff00"
            }
            position x=(fw)0 y=(fh)0
            size width=(fw)5 height=(fh)5 radius=(fw)1
        }
    }
}
)~");
    ASSERT_TRUE(parsed.has_value()) << to_string(parsed.error());

    // The radius is empty because the Oval rule refuses one. The fit was not given and is Contain.
    const LayerSize disc{fw(20), fh(20), Fit::Contain, std::nullopt};
    // Matches the inner group: its one rect keeps a radius in its own unit, and the missing
    // `position` is an empty optional. The last stop, `#ffffff00`, has alpha 0.
    const GroupLayer inner{
        {Layer{RectLayer{{at(fw(0), fh(0)), LayerSize{fw(5), fh(5), Fit::Contain, fw(1)},
                          Fill(RadialFill{{{0.0, WHITE}, {1.0, {255, 255, 255, 0}}}}), std::nullopt}}}},
        std::nullopt};
    // The group's position goes to its own field and does not count as a layer, so the list holds
    // just the ellipse and the inner group. Both the offset and the rotation may be negative. The
    // anchor is the default, since the Offset form refuses that property.
    const GroupLayer outer{{Layer{EllipseLayer{{at(fw(0), fh(0), Anchor::Center), disc, std::nullopt,
                                                Stroke{{255, 0, 0, 255}, fw(0.5)}}}},
                            Layer{inner}},
                           Position{fw(10), fh(-5), Anchor::TopLeft, -8.0}};
    EXPECT_EQ(*parsed, (Template{{Layer{outer}}}));
}

// The accepted side of the limits; weights 0 and 1001 and a negative leading are in the table of
// refusals.
TEST(TemplateParser, AcceptsTheEdgesOfFontValues) {
    struct Case {
        std::string_view font;
        std::uint16_t weight;
        FontStyle style;
        double leading;
    };
    // Weights 1 and 1000 are the ends of the range. A leading of 0 and a font size of 0 pass
    // because only negative values are refused. The first row gives neither style nor leading and
    // so checks both defaults, while the second spells out `normal`.
    const Case cases[] = {
        {R"(font family="Sans" size=(fh)8 weight=1)", 1, FontStyle::Normal, 1.2},
        {R"(font family="Sans" size=(fh)8 weight=1000 style=normal leading=0)", 1000, FontStyle::Normal, 0.0},
        {R"(font family="Sans" size=(fh)0 weight=400 style=italic leading=2)", 400, FontStyle::Italic, 2.0},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_template(text_layer(c.font));
        // Fatal, as the next line reads the first layer of the result. The font is printed with
        // the message to show which row was refused.
        ASSERT_TRUE(parsed.has_value()) << c.font << ": " << to_string(parsed.error());
        // The reference points into `parsed`, which lives until the end of this turn. std::get
        // throws if the layer is not a text.
        const Font& font = std::get<TextLayer>(parsed->layers.at(0).kind).font;
        EXPECT_EQ(font.weight, c.weight) << c.font;
        EXPECT_EQ(font.style, c.style) << c.font;
        EXPECT_EQ(font.leading, c.leading) << c.font;
    }
}

// The parser resolves the escapes of KDL and nothing more, so placeholders arrive in the layer
// unexpanded.
TEST(TemplateParser, KeepsTextAsWritten) {
    struct Case {
        std::string_view argument;  // as the document spells it
        std::string_view text;
    };
    // An empty text is accepted, unlike an empty font family. In the multi-line string the
    // indentation of the closing quotes is taken off both lines, and the breaks next to the quotes
    // are dropped. The last argument is a KDL raw string, so its backslash and n stay two
    // characters and `$$` is left alone.
    const Case cases[] = {
        {R"("")", ""},
        {R"("${station.callsign}")", "${station.callsign}"},
        {R"("two\nlines")", "two\nlines"},
        {"\"\"\"\n    two\n    lines\n    \"\"\"", "two\nlines"},
        {"#\"$${x} \\n\"#", "$${x} \\n"},
    };
    for (const Case& c : cases) {
        // Built with block directly, because text_layer has a fixed argument.
        const auto parsed = parse_template(block("text " + std::string(c.argument), {FONT, FILL, POSITION}));
        ASSERT_TRUE(parsed.has_value()) << c.argument << ": " << to_string(parsed.error());
        EXPECT_EQ(std::get<TextLayer>(parsed->layers.at(0).kind).text, c.text);
    }
}

}  // namespace
}  // namespace tessaron::tmpl
