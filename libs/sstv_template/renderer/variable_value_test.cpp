/*
 * Checks the text form of each kind of template value, that floats survive the trip to text and
 * back, and the order and lookup of names in the variables map.
 */
#include "sstv_template/renderer/variable_value.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <string>

namespace tessaron::tmpl {
namespace {

TEST(TemplateValue, TextForms) {
    struct Case {
        TemplateValue value;
        std::string_view text;
    };
    // The string keeps its outer blanks. `0.1 + 0.2` needs 17 digits to read back as the same
    // double, and `1e21` is written out in full because an exponent is never used.
    const Case cases[] = {
        {std::string("  JA1ABC "), "  JA1ABC "},
        {std::int64_t{0}, "0"},
        {std::int64_t{-1234567}, "-1234567"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {7.0, "7"},
        {7.178, "7.178"},
        {14.074, "14.074"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0000001, "0.0000001"},
        {-2.5, "-2.5"},
        {1e21, "1000000000000000000000"},
        {true, "true"},
        {false, "false"},
        {base::to_utc(1772373900), "2026-03-01 14:05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_string(c.value), c.text);
    }
}

TEST(TemplateValue, FloatsOfEveryMagnitudeReadBack) {
    // The extremes give the longest texts: the largest double has the longest whole part and the
    // smallest denormal a very long fraction.
    for (const double value : {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::min(), 123456.789e-300}) {
        const std::string text = float_text(value);
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        double read_back = 0.0;
        // from_chars leaves `read_back` at 0.0 when it fails, and none of the values is zero, so a
        // failed read cannot pass the comparison.
        std::from_chars(text.data(), text.data() + text.size(), read_back);
        EXPECT_EQ(read_back, value) << text;
    }
}

TEST(TemplateVariables, AreOrderedByTheNamesBytes) {
    // Upper case sorts before lower case, '.' (0x2E) before '_' (0x5F), and the two-byte name
    // after "z" because its first byte, 0xC3, compares as unsigned.
    const TemplateVariables variables = {{"b", true},   {"B", true},        {"a.b", true},
                                         {"a_b", true}, {"\xC3\xA9", true}, {"z", true}};
    std::string order;
    for (const auto& [name, value] : variables) {
        order += name + " ";
    }
    EXPECT_EQ(order, "B a.b a_b b z \xC3\xA9 ");
    // Looks up by string view without building a string; `A.b` must not find `a.b`.
    EXPECT_EQ(variables.count(std::string_view("A.b")), 0u);
}

}  // namespace
}  // namespace tessaron::tmpl
