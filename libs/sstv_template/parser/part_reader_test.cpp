/*
 * Feeds short KDL nodes to the part readers and compares the values they return, defaults
 * included. The tests cover accepted input; the refusals are checked through parse_template in
 * template_parser_test.cpp.
 */
#include "sstv_template/parser/part_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sstv_template/kdl/parser.hpp"

namespace tessaron::tmpl::parser {
namespace {

// Parses text that must hold exactly one node. ADD_FAILURE is used because the fatal assertions of
// GoogleTest need a function returning void; the test goes on with an empty node.
kdl::Node node(const std::string& text) {
    auto document = kdl::parse_document(text);
    if (!document.has_value() || document->nodes.size() != 1) {
        ADD_FAILURE() << "not one node: " << text;
        return {};
    }
    return document->nodes[0];
}

TEST(PartReader, ReadsColoursOfBothLengthsInEitherCase) {
    EXPECT_EQ(parse_color("#ff0000"), (Color{255, 0, 0, 255}));
    // The fourth pair is alpha: 0x80 is 128. Six digits give 255.
    EXPECT_EQ(parse_color("#ff000080"), (Color{255, 0, 0, 128}));
    EXPECT_EQ(parse_color("#0aBcDe"), (Color{0x0a, 0xbc, 0xde, 255}));
}

TEST(PartReader, ReadsPositionsWithTheirUnitsAndDefaults) {
    // A negative `x` is accepted, and the missing anchor and rotation come out as TopLeft and 0.0.
    const Position plain = parse_position(node("position x=(fw)-5 y=(fh)10.0"), PositionForm::Full);
    EXPECT_EQ(
        plain,
        (Position{{-5.0, LengthUnit::FrameWidth}, {10.0, LengthUnit::FrameHeight}, Anchor::TopLeft, 0.0}));
    // An integer and a float of the same value are the same length.
    EXPECT_EQ(parse_position(node("position x=(em)2 y=(em)2.0"), PositionForm::Point).x,
              parse_position(node("position x=(em)2.0 y=(em)2"), PositionForm::Point).x);

    const Position full = parse_position(node("position x=(fw)50 y=(fh)0 anchor=bottom-right rotate=-12.5"),
                                         PositionForm::Full);
    EXPECT_EQ(full.anchor, Anchor::BottomRight);
    EXPECT_EQ(full.rotate, -12.5);
    // Units are not tied to an axis: `y` may be measured in (fw).
    EXPECT_EQ(parse_position(node("position x=(fw)1 y=(fw)1 rotate=90"), PositionForm::Offset).rotate, 90.0);
}

TEST(PartReader, ReadsSizesByTheirRule) {
    // One dimension is enough for a picture. The other stays empty instead of becoming zero.
    const LayerSize picture = parse_size(node("size height=(fh)40"), SizeRule::Picture);
    EXPECT_FALSE(picture.width.has_value());
    EXPECT_EQ(picture.height, (Length{40.0, LengthUnit::FrameHeight}));
    EXPECT_EQ(picture.fit, Fit::Contain);

    // `aspect` fills the same field as `fit`.
    EXPECT_EQ(parse_size(node("size width=(fw)1 aspect=cover"), SizeRule::Picture).fit, Fit::Cover);
    EXPECT_EQ(parse_size(node("size width=(fw)1 fit=preserve"), SizeRule::Picture).fit, Fit::Preserve);
    EXPECT_EQ(parse_size(node("size width=(fw)1 fit=stretch"), SizeRule::Picture).fit, Fit::Stretch);

    // Negative zero is not refused as a negative width. As -0.0 and 0.0 compare equal, the check
    // on the width below does not tell which sign is kept.
    const LayerSize rounded =
        parse_size(node("size width=(fw)-0.0 height=(fh)3 radius=(em)0.5"), SizeRule::Rectangle);
    EXPECT_EQ(rounded.radius, (Length{0.5, LengthUnit::Em}));
    EXPECT_EQ(rounded.width, (Length{0.0, LengthUnit::FrameWidth}));
}

TEST(PartReader, ReadsFillsAndKeepsGradientStopsInOrder) {
    EXPECT_EQ(parse_fill(node("fill color=\"#102030\"")), Fill(SolidFill{{0x10, 0x20, 0x30, 255}}));

    // Two stops share offset 0.5, which the rule against decreasing offsets allows. Their order
    // must survive, red before green.
    const Fill linear =
        parse_fill(node("fill gradient=linear angle=90 {\n stop offset=0 color=\"#000000\"\n stop offset=0.5 "
                        "color=\"#ff0000\"\n"
                        " stop offset=0.5 color=\"#00ff00\"\n stop offset=1 color=\"#0000ff80\"\n}"));
    const std::vector<GradientStop> stops = {
        {0.0, {0, 0, 0, 255}}, {0.5, {255, 0, 0, 255}}, {0.5, {0, 255, 0, 255}}, {1.0, {0, 0, 255, 128}}};
    EXPECT_EQ(linear, Fill(LinearFill{90.0, stops}));

    const Fill radial = parse_fill(
        node("fill gradient=radial { stop offset=0 color=\"#000000\"; stop offset=1 color=\"#ffffff\"; }"));
    EXPECT_EQ(radial, Fill(RadialFill{{{0.0, {0, 0, 0, 255}}, {1.0, {255, 255, 255, 255}}}}));
    // A linear gradient may leave out its angle and then gets 0.0.
    const Fill level = parse_fill(
        node("fill gradient=linear { stop offset=0 color=\"#000000\"; stop offset=1 color=\"#ffffff\"; }"));
    EXPECT_EQ(std::get<LinearFill>(level).angle, 0.0);
}

TEST(PartReader, ReadsStrokesAndClips) {
    EXPECT_EQ(parse_stroke(node("stroke color=\"#ffffff\" width=(em)0.1")),
              (Stroke{{255, 255, 255, 255}, {0.1, LengthUnit::Em}}));

    // Held in a variable because the block is read through a reference into the node. In the two
    // lines after it the temporary node lives until the end of the full expression, which covers
    // the call.
    const kdl::Node image = node("image \"a.png\" { clip shape=ellipse; }");
    EXPECT_EQ(parse_clip(*image.children, false), ClipShape::Ellipse);
    EXPECT_EQ(parse_clip(*node("image \"a.png\" { clip shape=circle; }").children, false), ClipShape::Circle);
    // No clip child: the result is empty, and the `true` for a rounded corner causes no refusal.
    EXPECT_EQ(parse_clip(*node("image \"a.png\" { size width=(fw)1; }").children, true), std::nullopt);
}

}  // namespace
}  // namespace tessaron::tmpl::parser
