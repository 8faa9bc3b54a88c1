/*
 * Runs trim_in_place over a table and checks both the remaining text and the reported change.
 */
#include "app/trim_in_place.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

TEST(TrimInPlaceTest, TrimsWhiteSpaceAndSaysWhetherTheTextChanged) {
    struct Case {
        std::string text;
        std::string trimmed;
        bool changed;
    };
    // The bytes E3 80 80 are U+3000, the ideographic space, so trimming must go beyond ASCII.
    // Blanks alone leave an empty text and count as a change; an already empty text does not.
    const Case cases[] = {
        {"  JA1ZZZ ", "JA1ZZZ", true},
        {"JA1ZZZ", "JA1ZZZ", false},
        {"   ", "", true},
        {"", "", false},
        {"\xe3\x80\x80Tokyo\t\n", "Tokyo", true},
        {"PM95 vq", "PM95 vq", false},
    };
    // Taken by value, because the call changes the text.
    for (Case example : cases) {
        SCOPED_TRACE(example.text);
        EXPECT_EQ(trim_in_place(example.text), example.changed);
        EXPECT_EQ(example.text, example.trimmed);
    }
}

}  // namespace
}  // namespace tessaron::app
