// The real program in its window, read from the screen as a user sees it: a switch under the
// pointer keeps the look of its state, on or off.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "base/testing/eventually.hpp"
#include "testing/scratch_folder.hpp"
#include "ui/testing/program_window.hpp"

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using testing::run_tool;
using testing::ScreenColour;

// The Receive tab's DSP switches at first start: AFC on, LMS off. The probes lie inside each
// button, left of its caption.
constexpr int AFC_X = 818;
constexpr int LMS_X = 885;
constexpr int SWITCH_Y = 216;
constexpr int LMS_CAPTION_X = 911;

double distance(const ScreenColour& a, const ScreenColour& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

class WindowLooksIntegration : public testing::ProgramWindowTest {
  protected:
    ScreenColour colour_at(int x, int y) const {
        const auto seen = testing::window_colours(window, x, y, 1, 1);
        return seen.empty() ? ScreenColour{-1, -1, -1} : seen.front();
    }

    // The probe's colour once two shots running agree and it differs from `before`.
    ScreenColour settled(int x, int y, const ScreenColour& before) const {
        ScreenColour now = before;
        ScreenColour last{-1, -1, -1};
        base::testing::eventually(
            [&] {
                last = std::exchange(now, colour_at(x, y));
                return now != before && now == last;
            },
            20s);
        return now;
    }

    std::string window;
};

TEST_F(WindowLooksIntegration, ASwitchUnderThePointerLooksAsItIs) {
    window = open(scratch.path() / "run");
    ASSERT_FALSE(window.empty());
    testing::rest_pointer(window);
    const ScreenColour on = colour_at(AFC_X, SWITCH_Y);
    const ScreenColour off = colour_at(LMS_X, SWITCH_Y);
    ASSERT_GT(distance(on, off), 40.0) << "the on and off looks are not apart";
    // Nearer the look at rest of its own state than of the other.
    const auto looks_on = [&](const ScreenColour& seen) { return distance(seen, on) < distance(seen, off); };

    // Hovered while off, then clicked on and off again with the pointer still on it. The private X
    // server hands the program the pointer's move with its next button event, so a turn of the
    // wheel, where the side panel has nothing to scroll, shows the hover.
    run_tool({"xdotool", "mousemove", "--window", window, std::to_string(LMS_CAPTION_X),
              std::to_string(SWITCH_Y), "click", "4"});
    const ScreenColour hovered_off = settled(LMS_X, SWITCH_Y, off);
    EXPECT_NE(hovered_off, off) << "no hover look";
    EXPECT_FALSE(looks_on(hovered_off));

    run_tool({"xdotool", "click", "1"});
    const ScreenColour hovered_on = settled(LMS_X, SWITCH_Y, hovered_off);
    EXPECT_TRUE(looks_on(hovered_on));

    run_tool({"xdotool", "click", "1"});
    const ScreenColour hovered_off_again = settled(LMS_X, SWITCH_Y, hovered_on);
    EXPECT_FALSE(looks_on(hovered_off_again));
    EXPECT_EQ(hovered_off_again, hovered_off);
    testing::save_window_shot(window, "hovered-off");
}

}  // namespace
}  // namespace tessaron::app
