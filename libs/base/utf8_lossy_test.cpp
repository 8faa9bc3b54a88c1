/*
 * Runs decode_utf8_lossy over a table of byte strings and compares the exact output, in which EF
 * BF BD is one replacement mark.
 */
#include "base/utf8_lossy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessaron::base {
namespace {

struct LossyCase {
    std::string bytes;
    std::string text;
};

TEST(DecodeUtf8Lossy, KeepsValidTextAndReplacesEachMaximalIllFormedSubsequence) {
    // The number of marks depends on where a sequence breaks. ED does not allow A0 after it, so ED
    // A0 80 falls into three single bytes, while E6 97 is a good start cut short and counts once.
    // The literal is split before "b" because b would otherwise be read as part of the hex escape.
    const LossyCase cases[] = {
        {"USB Audio", "USB Audio"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"\xF0\x9F\x8E\xA4 mic", "\xF0\x9F\x8E\xA4 mic"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong lead: two bytes, two marks
        {"\xE6\x97", "\xEF\xBF\xBD"},                              // truncated at the end: one mark
        {"\xE6\x97x", "\xEF\xBF\xBDx"},                            // truncated before ASCII
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"\x80", "\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const LossyCase& c : cases) {
        EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.bytes;
    }
}

}  // namespace
}  // namespace tessaron::base
