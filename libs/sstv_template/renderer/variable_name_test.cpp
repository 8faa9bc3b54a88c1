/*
 * Holds the naming rule to lists of accepted and refused names, printing the name that fails.
 */
#include "sstv_template/renderer/variable_name.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tessaron::tmpl {
namespace {

TEST(VariableName, AcceptsDottedAsciiSegments) {
    for (std::string_view name : {"op", "_", "station.callsign", "custom.op_2", "a.b.c", "A1._x"}) {
        EXPECT_TRUE(is_valid_variable_name(name)) << name;
    }
}

TEST(VariableName, RefusesEmptySegmentsDigitsFirstAndOtherCharacters) {
    // The last name is built with an explicit length, because a plain literal would end at its
    // zero byte and pass as "a".
    for (std::string_view name :
         std::initializer_list<std::string_view>{"", ".", "a.", ".a", "a..b", "1a", "a.2b", "a-b", "a b",
                                                 "op.n\xC3\xA4me", std::string_view("a\0b", 3)}) {
        EXPECT_FALSE(is_valid_variable_name(name)) << name;
    }
}

}  // namespace
}  // namespace tessaron::tmpl
