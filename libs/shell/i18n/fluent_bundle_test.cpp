/*
 * Checks number formatting and message lookup. The number test compares fixed texts and then tries
 * the extremes of double, where the output is longest; the bundle test formats one small resource
 * with complete, absent and repeated arguments.
 */
#include "shell/i18n/fluent_bundle.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <string>
#include <vector>

namespace tessaron::shell {
namespace {

TEST(FluentNumber, ShortestRoundTripWithoutExponentOrGrouping) {
    struct Case {
        double value;
        std::string_view text;
    };
    const Case cases[] = {
        {48000, "48000"},
        {100, "100"},
        {7.5, "7.5"},
        {0, "0"},
        {-3, "-3"},
        {0.1, "0.1"},
        {1e21, "1000000000000000000000"},
        {0.000123, "0.000123"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_number(c.value), c.text) << c.text;
    }
    // The smallest double comes out as "0." followed by 323 zeros and a 5; reading it back shows
    // that the single digit is enough.
    const std::string smallest = format_number(std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(smallest.starts_with("0.000")) << smallest;
    double read_back = 0;
    std::from_chars(smallest.data(), smallest.data() + smallest.size(), read_back);
    EXPECT_EQ(read_back, std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(format_number(std::numeric_limits<double>::max()).size(), 309u);
}

TEST(FluentBundle, FindsMessagesByIdAndFillsTheirVariables) {
    const auto bundle = FluentBundle::create("plain = text\nargs = { $a } and { $b }\n");
    ASSERT_TRUE(bundle.has_value());
    // "a" is given twice, so "three" must replace "one"; the double 2.0 must print as "2".
    const std::vector<TextArgument> arguments = {{"a", "one"}, {"b", 2.0}, {"a", "three"}};
    EXPECT_EQ(bundle->format("plain", arguments), "text");
    EXPECT_EQ(bundle->format("args", arguments), "three and 2");
    // The fallback is rebuilt from the variable's name, so the blanks of "{ $a }" are not kept.
    EXPECT_EQ(bundle->format("args", {}), "{$a} and {$b}");
    EXPECT_EQ(bundle->format("missing", arguments), std::nullopt);
    EXPECT_EQ(bundle->messages().size(), 2u);
    EXPECT_FALSE(FluentBundle::create("a = {").has_value());
}

}  // namespace
}  // namespace tessaron::shell
