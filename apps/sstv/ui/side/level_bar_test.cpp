/*
 * Checks the level bar's two functions against worked values, including both ends of the bar and
 * positions outside it.
 */
#include "ui/side/level_bar.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

TEST(LevelBar, TooltipArgumentsInPercentAndDecibels) {
    struct Case {
        float level;
        double percent;
        std::string decibels;
    };
    // For 0.125 the square is 0.015625, and 20 × log10 of that is -36.12, shown with one decimal.
    const Case cases[] = {
        {0.0f, 0.0, "-\u221E"},
        {0.5f, 50.0, "-12.0"},
        {1.0f, 100.0, "0.0"},
        {0.125f, 13.0, "-36.1"},  // 12.5 rounds half away from zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const auto arguments = level_arguments(c.level);
        EXPECT_EQ(arguments[0], (shell::TextArgument{"percent", c.percent}));
        EXPECT_EQ(arguments[1], (shell::TextArgument{"decibels", c.decibels}));
    }
}

TEST(LevelBar, ThePointerSetsAClampedLevel) {
    // (150 − 100) ÷ 200 is 0.25.
    EXPECT_FLOAT_EQ(level_at_pointer(150.0f, 100.0f, 200.0f), 0.25f);
    EXPECT_FLOAT_EQ(level_at_pointer(100.0f, 100.0f, 200.0f), 0.0f);
    // Left of the bar the quotient is -0.4 and is held at 0; 900 below gives 4 and is held at 1.
    EXPECT_FLOAT_EQ(level_at_pointer(20.0f, 100.0f, 200.0f), 0.0f);
    EXPECT_FLOAT_EQ(level_at_pointer(300.0f, 100.0f, 200.0f), 1.0f);
    EXPECT_FLOAT_EQ(level_at_pointer(900.0f, 100.0f, 200.0f), 1.0f);
    EXPECT_FLOAT_EQ(level_at_pointer(100.5f, 100.0f, 0.0f), 0.5f);  // a bar without width counts as 1 wide
}

}  // namespace
}  // namespace tessaron::app
