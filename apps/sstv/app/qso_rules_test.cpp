/*
 * Checks the text rules by value, without an App: a table drives the number increment, and single
 * expectations cover the case functions. Non-ASCII input is written as escapes, which keeps
 * look-alike characters and odd spaces visible.
 */
#include "app/qso_rules.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

TEST(QsoNumberIncrement, ParsesTrimsSaturatesAndPads) {
    struct Case {
        std::string_view number;
        std::optional<std::string> result;
    };
    // Rejected texts come first, then accepted ones up to the saturating maximum. The last row
    // wraps the digit in an ideographic and a no-break space, so a trim that knows only ASCII
    // would fail it.
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"x", std::nullopt},
        {"1x", std::nullopt},
        {"++1", std::nullopt},
        {"1 2", std::nullopt},
        {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"007", "008"},
        {"0", "001"},
        {"41", "042"},
        {" +41 ", "042"},
        {"+12", "013"},
        {"999", "1000"},
        {"1233", "1234"},
        {"4294967294", "4294967295"},
        {"4294967295", "4294967295"},
        {"\u3000"
         "5\u00a0",
         "006"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(incremented_qso_number(c.number), c.result) << '"' << c.number << '"';
    }
}

TEST(QsoCallSignCase, FindsLowerCaseAndMapsItFully) {
    EXPECT_TRUE(has_lower_case("ja1abc"));
    EXPECT_TRUE(has_lower_case("JA1aBC"));
    EXPECT_TRUE(has_lower_case("stra\u00dfe"));
    EXPECT_TRUE(has_lower_case("\u00e9"));
    EXPECT_FALSE(has_lower_case("JA1ABC/P"));
    EXPECT_FALSE(has_lower_case(""));
    EXPECT_FALSE(has_lower_case("\u65e5\u672c"));  // no case at all
    EXPECT_FALSE(has_lower_case("\xff\xfe"));      // not UTF-8

    EXPECT_EQ(upper_cased("ja1abc"), "JA1ABC");
    // Spaces and the slash pass through, since upper-casing does not trim.
    EXPECT_EQ(upper_cased(" dl/ja1abc "), " DL/JA1ABC ");
    EXPECT_EQ(upper_cased("stra\u00dfe"), "STRASSE");  // one character becomes two
    EXPECT_EQ(upper_cased("\u00e9t\u00e9"), "\u00c9T\u00c9");
    EXPECT_EQ(upper_cased(""), "");
}

}  // namespace
}  // namespace tessaron::app
