/*
 * Checks the size rule with a table of monitors, one per combination that matters, and then with
 * plain numbers. The table writes 0.92 out instead of using the header's constant, so a changed
 * factor fails here.
 */
#include "program/first_frame_size.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

TEST(FirstFrameSize, NinetyTwoPercentOfTheMonitorCappedAtTheInitialSize) {
    struct Case {
        PointSize monitor;
        std::optional<PointSize> sent;
    };
    const Case cases[] = {
        {{1920.0f, 1080.0f}, std::nullopt},  // the cap itself: nothing to send
        {{1024.0f, 768.0f}, PointSize{1024.0f * 0.92f, 768.0f * 0.92f}},
        {{800.0f, 600.0f}, PointSize{800.0f * 0.92f, 600.0f * 0.92f}},
        {{1280.0f, 720.0f}, PointSize{1024.0f, 720.0f * 0.92f}},
    };
    for (const Case& c : cases) {
        // The comparison is exact, which works because the table multiplies the same floats as the
        // code.
        EXPECT_EQ(first_frame_size(c.monitor), c.sent) << c.monitor.width << " x " << c.monitor.height;
    }
    // About 942 × 707 on a 1024 × 768 monitor.
    const auto small = first_frame_size({1024.0f, 768.0f});
    ASSERT_TRUE(small.has_value());
    EXPECT_NEAR(small->width, 942.08f, 0.01f);
    EXPECT_NEAR(small->height, 706.56f, 0.01f);
}

}  // namespace
}  // namespace tessaron::app
