// The real program in its window, read from the screen as a user sees it: a switch under the
// pointer keeps the look of its state, on or off, and at twice the size the controls that no
// longer fit are reached by scrolling.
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

// At twice the size: a point on the library, the stock half's folder button once the library is
// scrolled to its right end, a point on the side panel, and once that is scrolled to its end the
// QSO section's DX call field.
constexpr int LIBRARY_X = 300;
constexpr int LIBRARY_Y = 550;
constexpr const char* SCROLL_RIGHT = "6";
constexpr int STOCK_FOLDER_X = 484;
constexpr int STOCK_FOLDER_Y = 401;
constexpr int SIDE_X = 800;
constexpr int SIDE_Y = 400;
constexpr testing::WindowRegion DX_CALL_FIELD{770, 530, 190, 26};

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

TEST_F(WindowLooksIntegration, AtTwiceTheSizeTheLibraryAndTheSidePanelScrollToWhatIsCutOff) {
    testing::write_file(home / ".config/tessaron/sstv/config.toml", "ui-scale = 2.0\n");
    // Without an opener, a folder button that answers shows its failure in the status bar.
    const std::filesystem::path no_opener = scratch.path() / "no-opener";
    std::filesystem::create_directories(no_opener);
    environment["PATH"] = no_opener.string();
    window = open(scratch.path() / "run");
    ASSERT_FALSE(window.empty());
    testing::save_window_shot(window, "first");

    // The library's stock half, cut off at the right, comes into view sideways.
    for (int turn = 0; turn < 10; ++turn) {
        run_tool({"xdotool", "mousemove", "--window", window, std::to_string(LIBRARY_X),
                  std::to_string(LIBRARY_Y), "click", SCROLL_RIGHT});
    }
    testing::save_window_shot(window, "library-scrolled");
    EXPECT_FALSE(testing::status_shows_error(window));
    testing::click(window, STOCK_FOLDER_X, STOCK_FOLDER_Y);
    EXPECT_TRUE(base::testing::eventually([&] { return testing::status_shows_error(window); }, 20s))
        << "the stock half's folder button did not answer";

    // The side panel scrolls down to the QSO section's last rows, whose DX call field takes typing.
    for (int turn = 0; turn < 20; ++turn) {
        run_tool({"xdotool", "mousemove", "--window", window, std::to_string(SIDE_X), std::to_string(SIDE_Y),
                  "click", "5"});
    }
    testing::save_window_shot(window, "side-scrolled");
    const testing::WindowRegion& field = DX_CALL_FIELD;
    const std::string before = testing::window_pixels(window, field.x, field.y, field.width, field.height);
    testing::click(window, field.x + field.width / 2, field.y + field.height / 2);
    run_tool({"xdotool", "type", "JA1ABC"});
    EXPECT_TRUE(testing::settled_change(window, field, before, 20s)) << "the DX call field took no typing";
}

}  // namespace
}  // namespace tessaron::app
