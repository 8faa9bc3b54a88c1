/*
 * Checks the strict decoder on sequences it must accept and refuse, the whole-text check built on
 * it, and the encoder by decoding what it wrote. The cases sit largely at the limits of each
 * sequence length, where a wrong mask or comparison would show.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tessaron::base {
namespace {

TEST(Utf8, DecodesEachSequenceLength) {
    struct Case {
        std::string_view text;
        char32_t code_point;
        std::size_t length;
    };
    // The texts with something after the first character show that length covers the first
    // sequence alone.
    for (const auto& [text, code_point, length] : {
             Case{"A rest", U'A', 1},
             Case{"\xC2\x85", 0x85, 2},
             Case{"\xE3\x80\x80x", 0x3000, 3},
             Case{"\xF0\x9F\x98\x80", 0x1F600, 4},
             Case{"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
         }) {
        const auto decoded = decode_utf8(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(decoded->code_point, code_point);
        EXPECT_EQ(decoded->length, length);
    }
}

TEST(Utf8, RefusesWhatIsNotAScalarValueInShortestForm) {
    // Two of these miss by one: E0 9F BF gathers to 0x7FF, just below the least three-byte value,
    // and F4 90 80 80 to 0x110000, just above the largest code point.
    for (const std::string_view text : {
             std::string_view{}, std::string_view{"\x80"}, std::string_view{"\xC0\x80"},  // overlong NUL
             std::string_view{"\xE0\x9F\xBF"},                                            // overlong
             std::string_view{"\xED\xA0\x80"},                                            // surrogate
             std::string_view{"\xF4\x90\x80\x80"},                                        // above U+10FFFF
             std::string_view{"\xE3\x80"},                                                // truncated
             std::string_view{"\xE3\x41\x80"},                                            // bad follower
             std::string_view{"\xF8\x88\x80\x80\x80"},                                    // five bytes
         }) {
        EXPECT_FALSE(decode_utf8(text).has_value()) << testing::PrintToString(std::string(text));
    }
}

TEST(Utf8, AWholeTextIsValidOnlyWhenEverySequenceIs) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("JA1ABC \xE6\x97\xA5\xE6\x9C\xAC"));
    EXPECT_FALSE(is_valid_utf8("JA1ABC\xE3\x80"));  // truncated at the end
    EXPECT_FALSE(is_valid_utf8("\xC0\x80ok"));      // overlong at the start
}

TEST(Utf8, EncodingDecodesBack) {
    // 0x7FF and 0x800 lie on either side of the step from two bytes to three; 0x10000 is the first
    // value to take four bytes and 0x10FFFF the last.
    for (const char32_t code_point : {U'\0', U'~', char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFD},
                                      char32_t{0x10000}, char32_t{0x10FFFF}}) {
        std::string text;
        append_utf8(text, code_point);
        const auto decoded = decode_utf8(text);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->code_point, code_point);
        // Equal lengths show that the encoder wrote one sequence and nothing after it.
        EXPECT_EQ(decoded->length, text.size());
    }
}

}  // namespace
}  // namespace tessaron::base
