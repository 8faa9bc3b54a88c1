/*
 * Compares rendered keys, strings, floats and booleans with their exact TOML spelling, character
 * for character. The cases sit in tables of input and expected text, so a new one is a single
 * entry.
 */
#include "toml_edit/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tessaron::toml_edit {
namespace {

TEST(Render, StringsEscapeWhatTomlRequiresAndKeysAreBareOnlyWhenTheyMayBe) {
    const std::vector<std::string> port_path = {"rig", "ports", "main rig"};
    // The invalid byte 0xFF must come out as the three bytes of U+FFFD. In the key path only the
    // segment with a space is quoted, not the whole path.
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {render_string(""), "\"\""},
        {render_string("JA1ABC"), "\"JA1ABC\""},
        {render_string("a\"b\\c\td\ne\x01\x7F"), "\"a\\\"b\\\\c\\td\\ne\\u0001\\u007F\""},
        {render_string("東京 é"), "\"東京 é\""},
        {render_string("a\xFF"), "\"a\xEF\xBF\xBD\""},
        {render_key("auto-vis"), "auto-vis"},
        {render_key("op_2"), "op_2"},
        {render_key("op.name"), "\"op.name\""},
        {render_key("my port"), "\"my port\""},
        {render_key(""), "\"\""},
        {render_key_path(port_path), "rig.ports.\"main rig\""},
    };
    for (const auto& [rendered, expected] : cases) {
        EXPECT_EQ(rendered, expected);
    }
}

TEST(Render, FloatsTakeTheirShortestFormWithAPoint) {
    struct Case {
        double value;
        std::string_view text;
    };
    // Comparing text rather than numbers lets NaN be tested, as it equals nothing. 1e21 has an
    // exponent and so gets no ".0", and std::to_chars writes exponents with at least two digits,
    // hence "1e-07".
    const std::vector<Case> cases = {
        {1.0, "1.0"},   {0.0, "0.0"},    {0.3, "0.3"},    {0.05, "0.05"},    {60.0, "60.0"},
        {-2.5, "-2.5"}, {1e21, "1e+21"}, {1e-7, "1e-07"}, {HUGE_VAL, "inf"}, {std::nan(""), "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render_float(c.value), c.text);
    }
    // A 32-bit 0.3 rounded to hundredths and widened again reads as written.
    EXPECT_EQ(render_float(std::round(static_cast<double>(0.3F) * 100.0) / 100.0), "0.3");
    EXPECT_EQ(render_bool(true), "true");
    EXPECT_EQ(render_bool(false), "false");
}

}  // namespace
}  // namespace tessaron::toml_edit
