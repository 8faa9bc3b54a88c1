/*
 * Compares trimmed views with the expected ones, for well-formed text and for text with broken
 * bytes at its ends.
 */
#include "base/white_space.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tessaron::base {
namespace {

using namespace std::string_view_literals;

TEST(WhiteSpace, TrimsAsciiAndUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {"  K1ABC  ", "K1ABC"},
        {"\t\n\v\f\rJA1ABC\r\n", "JA1ABC"},
        {"\u00A0\u3000DL0XYZ\u2009\u0085", "DL0XYZ"},
        {"A B", "A B"},
        {"   ", ""},
        {"", ""},
        {"\u200B x", "\u200B x"},  // zero-width space is not White_Space
        {"x\u00E9", "x\u00E9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
    }
}

TEST(WhiteSpace, MalformedBytesAreKept) {
    // A0 alone is a follower without a lead, not the no-break space U+00A0, and C2 is a lead
    // without its follower. Trimming stops at both, so the plain spaces behind them stay too.
    EXPECT_EQ(trim_white_space("\xA0 x \xC2"sv), "\xA0 x \xC2"sv);
    EXPECT_EQ(trim_white_space(" \xC0\xA0 "sv), "\xC0\xA0"sv);  // overlong encoding of a space
    EXPECT_EQ(trim_white_space("\xE3\x80"sv), "\xE3\x80"sv);    // cut-off ideographic space
}

}  // namespace
}  // namespace tessaron::base
