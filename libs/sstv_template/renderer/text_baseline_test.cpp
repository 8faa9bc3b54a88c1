/*
 * Checks the baseline shift against DejaVu Sans, which must be installed, and checks that other
 * markup comes back byte for byte. Expected tags are built by the same helper as the input, so
 * only the y may differ.
 */
#include "sstv_template/renderer/text_baseline.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace tessaron::tmpl {
namespace {

std::string text_tag(std::string_view y, std::string_view baseline) {
    return fmt::format(
        "<text x=\"5\" y=\"{}\" text-anchor=\"start\" dominant-baseline=\"{}\" font-family=\"DejaVu Sans\" "
        "font-size=\"20\" font-weight=\"400\" font-style=\"normal\" fill=\"#ffffff\">",
        y, baseline);
}

TEST(TextBaseline, MovesEachAnchoredBaselineByTheFontsExtents) {
    TextBaselines baselines;
    const FontExtents dejavu = baselines.extents("DejaVu Sans", 400, false);
    // DejaVu Sans: ascender 1901 and descender 483 in 2048 units per em.
    EXPECT_DOUBLE_EQ(dejavu.ascent, 1901.0 / 2048);
    EXPECT_DOUBLE_EQ(dejavu.descent, 483.0 / 2048);
    const std::pair<const char*, double> cases[] = {
        {"hanging", 100 + 0.8 * dejavu.ascent * 20},
        {"central", 100 + 0.5 * (dejavu.ascent - dejavu.descent) * 20},
        {"text-after-edge", 100 - dejavu.descent * 20},
    };
    for (const auto& [baseline, y] : cases) {
        // The expected y is printed with the same "{}" format as in place; another format could
        // differ in its digits although the number is equal.
        EXPECT_EQ(baselines.place("<g>" + text_tag("100", baseline) + "A</text></g>"),
                  "<g>" + text_tag(fmt::format("{}", y), baseline) + "A</text></g>");
    }
}

TEST(TextBaseline, LeavesOtherTextAndTagsAlone) {
    TextBaselines baselines;
    // The cases cover a baseline that needs no shift, tags that merely begin like text, a y that
    // is not a number, and a tag with no ">".
    for (const std::string& svg :
         {text_tag("100", "alphabetic") + "A</text>", std::string("<text>plain</text><textPath y=\"1\"/>"),
          text_tag("1e", "hanging") + "x</text>", std::string("<rect y=\"3\"/><text x=\"1\" y=\"2\"")}) {
        EXPECT_EQ(baselines.place(svg), svg);
    }
}

}  // namespace
}  // namespace tessaron::tmpl
