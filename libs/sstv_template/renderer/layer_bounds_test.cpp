/*
 * Pins the limits at their edges, mostly by pairing a value that just passes with one that just
 * fails and comparing the whole error text. Layer lengths go through checked(), which parses a
 * small template and checks its first layer, so those cases also depend on the parser and on how
 * lengths resolve. The text totals and the layer count and depth are passed in directly as
 * numbers. Rewording a message in the checks means changing the expected strings here.
 */
#include "sstv_template/renderer/layer_bounds.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sstv_template/parser/template_parser.hpp"

namespace tessaron::tmpl {
namespace {

constexpr FrameSize FRAME{200, 100};  // lengths reach 2,000 pixels

// The first layer of `kdl`, checked on FRAME: the error text, or "" when it passes.
std::string checked(std::string_view kdl) {
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a
    // function that returns a value.
    const auto parsed = parse_template(kdl);
    EXPECT_TRUE(parsed.has_value()) << kdl;
    // The placeholder differs from "", so a template that fails to parse cannot pass for one
    // within bounds.
    if (!parsed || parsed->layers.empty()) {
        return "(not parsed)";
    }
    const auto bounded = check_layer_bounds(parsed->layers.front(), FRAME, "layer 7");
    return bounded ? "" : to_string(bounded.error());
}

TEST(LayerBounds, ReachIsTenFrameSidesEitherWay) {
    // Exact comparison of doubles holds here, since ten times a whole side is a whole number that
    // a double represents exactly.
    EXPECT_EQ(frame_reach(FRAME), 2000.0);
    EXPECT_EQ(frame_reach({320, 256}), 3200.0);
    const std::string beyond = " px is beyond the 2000 px a 200 × 100 frame allows";
    // On FRAME (fw)1 is 2 pixels and (fh)1 is 1 pixel, so (fw)-1000 and (fh)2000 both lie exactly
    // on the limit, and (fw)-1000.5 gives the -2001 of the second case. The expected texts are
    // std::string because `beyond` is appended to them.
    const std::pair<std::string_view, std::string> cases[] = {
        {"rect { fill color=\"#ffffff\"; position x=(fw)-1000 y=(fh)2000; size width=(fw)1000 "
         "height=(fh)2000 radius=(fh)2000; }",
         ""},
        {"rect { fill color=\"#ffffff\"; position x=(fw)-1000.5 y=(fh)0; size width=(fw)1 height=(fh)1; }",
         "invalid template: layer 7: position x of -2001" + beyond},
        {"ellipse { stroke color=\"#ffffff\" width=(fh)2000.5; position x=(fw)0 y=(fh)0; size width=(fw)1 "
         "height=(fh)1; }",
         "invalid template: layer 7: stroke width of 2000.5" + beyond},
        {"line { start x=(fw)0 y=(fh)2001; end x=(fw)0 y=(fh)0; stroke color=\"#ffffff\" width=(fw)1; }",
         "invalid template: layer 7: start y of 2001" + beyond},
        {"rximage { size height=(fh)2001; position x=(fw)0 y=(fh)0; }",
         "invalid template: layer 7: size height of 2001" + beyond},
        // Text lengths in (em) are pixels of the font size; a text's stroke stays within a quarter.
        {"text \"Hi\" { font family=\"Sans\" size=(fh)10 weight=400; fill color=\"#000000\"; "
         "stroke color=\"#ffffff\" width=(em)0.25; position x=(em)200 y=(em)-200; }",
         ""},
        {"text \"Hi\" { font family=\"Sans\" size=(fh)10 weight=400; fill color=\"#000000\"; "
         "position x=(em)200.5 y=(em)0; }",
         "invalid template: layer 7: position x of 2005" + beyond},
        {"text \"Hi\" { font family=\"Sans\" size=(fh)10 weight=400; fill color=\"#000000\"; "
         "stroke color=\"#ffffff\" width=(em)0.5; position x=(em)0 y=(em)0; }",
         "invalid template: layer 7: stroke width of 5 px is more than 0.25 of the 10 px font size"},
        {"text \"Hi\" { font family=\"Sans\" size=(fh)10 weight=400 leading=200.5; fill color=\"#000000\"; "
         "position x=(em)0 y=(em)0; }",
         "invalid template: layer 7: line advance (leading × font size) of 2005" + beyond},
        // A length that does not resolve is the writer's to report.
        {"rect { fill color=\"#ffffff\"; position x=(em)1e9 y=(fh)0; size width=(fw)1 height=(fh)1; }", ""},
        {"text \"Hi\" { font family=\"Sans\" size=(em)1e9 weight=400; fill color=\"#000000\"; position "
         "x=(em)1e9 y=(em)0; }",
         ""},
        // A group's own position only; its layers are checked in their turn.
        {"group { position x=(fw)0 y=(fh)0; rect { fill color=\"#ffffff\"; position x=(fw)1e9 y=(fh)0; size "
         "width=(fw)1 height=(fh)1; }; }",
         ""},
        {"group { position x=(fw)0 y=(fh)-2001; rect { fill color=\"#ffffff\"; position x=(fw)0 y=(fh)0; "
         "size "
         "width=(fw)1 height=(fh)1; }; }",
         "invalid template: layer 7: position y of -2001" + beyond},
    };
    for (const auto& [kdl, error] : cases) {
        EXPECT_EQ(checked(kdl), error) << kdl;
    }
}

TEST(LayerBounds, CountsTextInCodePointsAcrossTheTemplate) {
    // Carried through the calls below, so their order matters: each expectation builds on what the
    // earlier ones have spent.
    TextSpent spent;
    std::string accented;
    for (int i = 0; i < 512; ++i) {
        accented += "é";  // two bytes, one character
    }
    // The string is 1024 bytes long, so counting bytes would refuse it. At a font size of 1 each
    // character adds one square pixel, hence an area of 512.
    EXPECT_TRUE(spend_text(accented, 1.0, FRAME, spent, "layer 1"));
    EXPECT_EQ(spent.characters, 512u);
    EXPECT_EQ(spent.glyph_area, 512.0);
    // Refused for its own length, which adds nothing to `spent`; the total stays at 512.
    EXPECT_EQ(to_string(spend_text(accented + "!", 1.0, FRAME, spent, "layer 2").error()),
              "invalid template: layer 2: a text layer may hold at most 512 characters, this one holds 513");
    // Brings the total to exactly 1024, still allowed, so the single character that follows makes
    // 1025 and is refused.
    EXPECT_TRUE(spend_text(std::string(512, 'W'), 1.0, FRAME, spent, "layer 3"));
    EXPECT_EQ(
        to_string(spend_text("W", 1.0, FRAME, spent, "layer 4").error()),
        "invalid template: layer 4: the text layers of a template may hold at most 1024 characters together");

    // Two frames of 20,000 square pixels hold one em square of 200 pixels, and nothing more.
    TextSpent area;
    EXPECT_TRUE(spend_text("W", 200.0, FRAME, area, "layer 1"));
    // An empty text adds neither characters nor area, so it passes even with the area used up. One
    // more square pixel then tips it over.
    EXPECT_TRUE(spend_text("", 200.0, FRAME, area, "layer 2"));
    EXPECT_EQ(to_string(spend_text("W", 1.0, FRAME, area, "layer 3").error()),
              "invalid template: layer 3: the characters of the text layers, each a square of its font size, "
              "would cover the 200 × 100 frame more than 2 times");
}

TEST(LayerBounds, NamesLayersAndBoundsTheirNumberAndNesting) {
    const auto parsed = parse_template(
        "line { start x=(fw)0 y=(fh)0; end x=(fw)1 y=(fh)1; stroke color=\"#ffffff\" width=(fw)1; }\n"
        "group { line { start x=(fw)0 y=(fh)0; end x=(fw)1 y=(fh)1; stroke color=\"#ffffff\" width=(fw)1; }; "
        "}");
    // Must be fatal, since the lines below index into the parsed layers.
    ASSERT_TRUE(parsed.has_value());
    const Layer& line = parsed->layers[0];
    const Layer& group = parsed->layers[1];
    EXPECT_EQ(layer_label("3", line), "layer 3 (`line`)");
    // The path is printed as given, not worked out from the layer: this group is the second
    // top-level layer, yet is labelled 2.1.
    EXPECT_EQ(layer_label("2.1", group), "layer 2.1 (`group`)");

    // Both limits are met exactly. The line passes at depth 16 because depth binds only groups;
    // the group passes one level higher up.
    EXPECT_TRUE(check_layer_place(line, MAX_LAYERS, MAX_GROUP_DEPTH, "layer 9"));
    EXPECT_TRUE(check_layer_place(group, MAX_LAYERS, MAX_GROUP_DEPTH - 1, "layer 9"));
    // A count of 1 leaves only the depth to fail. The next case does the reverse, with 65 layers
    // at depth 0.
    EXPECT_EQ(to_string(check_layer_place(group, 1, MAX_GROUP_DEPTH, "layer 9").error()),
              "invalid template: layer 9: groups may nest at most 16 deep");
    EXPECT_EQ(to_string(check_layer_place(line, MAX_LAYERS + 1, 0, "layer 9").error()),
              "invalid template: layer 9: a template may hold at most 64 layers, groups and the layers in "
              "them alike");
}

}  // namespace
}  // namespace tessaron::tmpl
