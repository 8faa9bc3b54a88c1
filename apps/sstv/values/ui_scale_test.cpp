/*
 * Pins the zoom arithmetic by exact float comparison, so a step has to land on the very float its
 * decimal literal gives.
 */
#include "values/ui_scale.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessaron::app {
namespace {

TEST(UiScale, StepsRoundToATenthAndStayInRange) {
    struct Case {
        float from;
        float in;
        float out;
    };
    // 2.96 steps up to 3.06, rounds to 3.1 and is clamped to 3.0; 0.52 steps down to 0.42, rounds
    // to 0.4 and is clamped to 0.5.
    const Case cases[] = {
        {1.0f, 1.1f, 0.9f}, {1.25f, 1.4f, 1.2f},  // (1.25 - 0.1) × 10 is 11.5 exactly in floats and rounds up
        {3.0f, 3.0f, 2.9f}, {0.5f, 0.6f, 0.5f},  {2.96f, 3.0f, 2.9f}, {0.52f, 0.6f, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zoomed_in(c.from), c.in) << c.from;
        EXPECT_EQ(zoomed_out(c.from), c.out) << c.from;
    }
}

// Each step rounds before the next one adds, so the error of 0.1f does not pile up and exact
// equality can hold.
TEST(UiScale, TenStepsUpFromOneGiveTwo) {
    float scale = UI_SCALE_RESET;
    for (int step = 0; step < 10; ++step) {
        scale = zoomed_in(scale);
    }
    EXPECT_EQ(scale, 2.0f);
}

TEST(UiScale, ClampHoldsTheRangeAndMendsNaN) {
    EXPECT_EQ(clamp_ui_scale(4.0f), 3.0f);
    EXPECT_EQ(clamp_ui_scale(0.1f), 0.5f);
    EXPECT_EQ(clamp_ui_scale(1.7f), 1.7f);
    EXPECT_EQ(clamp_ui_scale(std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_EQ(clamp_ui_scale(std::numeric_limits<float>::infinity()), 3.0f);
}

TEST(UiScale, PercentIsWhole) {
    EXPECT_EQ(ui_scale_percent(1.0f), 100);
    EXPECT_EQ(ui_scale_percent(1.1f), 110);
    EXPECT_EQ(ui_scale_percent(1.25f), 125);
    EXPECT_EQ(ui_scale_percent(0.5f), 50);
    EXPECT_EQ(ui_scale_percent(3.0f), 300);
    EXPECT_EQ(ui_scale_percent(zoomed_in(1.0f)), 110);
}

}  // namespace
}  // namespace tessaron::app
