/*
 * Checks the font lookup against the system's real fonts and against a fixed list of names.
 * template_with_fonts writes template text and runs it through the real parser, so
 * check_template_fonts sees layers and groups as the parser builds them.
 */
#include "sstv_template/renderer/font_check.hpp"

#include "sstv_template/parser/template_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaron::tmpl {
namespace {

// A template whose text layers use `families` in order, every second one inside a nested group.
Template template_with_fonts(std::initializer_list<std::string_view> families) {
    std::string text;
    // Flips after each family: the first and third stand at the top level, the second two groups
    // deep.
    bool nested = false;
    for (std::string_view family : families) {
        std::string layer = "text \"Hi\" {\n    font family=\"" + std::string(family) +
                            "\" size=(fh)8 weight=400\n    fill color=\"#ffffff\"\n"
                            "    position x=(fw)5 y=(fh)5\n}\n";
        text += nested ? "group {\n    group {\n" + layer + "    }\n}\n" : layer;
        nested = !nested;
    }
    // A layer without a font closes every template, so the check must also pass over kinds it has
    // no interest in.
    text +=
        "rect {\n    fill color=\"#000000\"\n    position x=(fw)0 y=(fh)0\n    size width=(fw)1 "
        "height=(fh)1\n}\n";
    auto parsed = parse_template(text);
    EXPECT_TRUE(parsed.has_value()) << to_string(parsed.error());
    // An empty template would pass any font check, so the expectation above is what makes a parse
    // failure visible.
    return parsed.value_or(Template{});
}

// fonts-dejavu-core comes with scripts/install-deps.
TEST(FontCheck, FindsInstalledFamiliesInAnyAsciiCase) {
    const FontDatabase system = FontDatabase::load_system();
    ASSERT_TRUE(system.has_family("DejaVu Sans")) << "fonts-dejavu-core is not installed";
    const Template installed = template_with_fonts({"dejavu sans", "DEJAVU SANS MONO", "DejaVu Serif"});
    EXPECT_TRUE(check_template_fonts(installed.layers, system).has_value());
    // The second family sits inside nested groups: it is found there, and it is the first missing one.
    const Template with_unknown =
        template_with_fonts({"DejaVu Sans", "No Such Family 12345", "Another Missing One"});
    const auto refused = check_template_fonts(with_unknown.layers, system);
    ASSERT_FALSE(refused.has_value());
    // The third family is missing too, but the check stops at the second. The message keeps the
    // template's spelling, not the folded one.
    EXPECT_EQ(to_string(refused.error()), "template font family `No Such Family 12345` is not available");
    // The whole name has to match: a doubled space is not collapsed, and a leading part of an
    // installed name is not enough.
    EXPECT_FALSE(system.has_family("DejaVu  Sans"));
    EXPECT_FALSE(system.has_family("DejaVu"));
}

TEST(FontCheck, FoldsOnlyAsciiLettersAndKnowsNoGenericNames) {
    // In UTF-8 "Ä" and "ä" differ in their second byte, which the folding leaves alone, so they
    // remain different names.
    const std::vector<std::string> faces{"Ärger Sans", "Plain"};
    const FontDatabase database = FontDatabase::from_families(faces);
    EXPECT_TRUE(database.has_family("Ärger SANS"));
    EXPECT_FALSE(database.has_family("ärger sans"));
    EXPECT_FALSE(database.has_family("sans-serif"));
    EXPECT_TRUE(database.has_family("pLAIN"));
    // No layers means nothing to look up, which counts as success.
    EXPECT_TRUE(check_template_fonts({}, database).has_value());
}

}  // namespace
}  // namespace tessaron::tmpl
