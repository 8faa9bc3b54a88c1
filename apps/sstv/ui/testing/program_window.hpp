// Test support: the real program in its window on a private desktop session — starting it over a
// scratch home, reading what the screen shows of its window, pointing and clicking as a user does,
// and waiting for it to end.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/eventually.hpp"
#include "testing/scratch_folder.hpp"
#include "ui/testing/desktop_session.hpp"

namespace tessaron::app::testing {

inline const std::filesystem::path PROGRAM = TESSARON_BINARY_DIR "/apps/sstv/tessaron-sstv";
// The picture area's own background, as ImageMagick's "txt:" listing writes a colour.
inline constexpr const char* PICTURE_BACKGROUND = "(10,10,13)";

// The screen's crop string for a rectangle inside `window`. The root window is read rather than
// the window itself, whose buffer the GL driver may not have filled.
inline std::string screen_crop(const std::string& window, int x, int y, int width, int height) {
    // "WINDOW=…\nX=…\nY=…\nWIDTH=…": the window's place on the screen.
    const std::string geometry = run_tool({"xdotool", "getwindowgeometry", "--shell", window}).output;
    const auto value = [&](const char* key) {
        const auto at = geometry.find("\n" + std::string(key) + "=");
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + std::strlen(key) + 2);
    };
    const int left = value("X");
    const int top = value("Y");
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left + x) + "+" +
           std::to_string(top + y);
}

// The rectangle in ImageMagick's "txt:" listing, which gives each colour as "(r,g,b)".
inline std::string window_pixels(const std::string& window, int x, int y, int width, int height) {
    return run_tool({"import", "-window", "root", "-crop", screen_crop(window, x, y, width, height), "-depth",
                     "8", "txt:-"})
        .output;
}

using ScreenColour = std::array<int, 3>;

// The colours of a rectangle, row by row.
inline std::vector<ScreenColour> window_colours(const std::string& window, int x, int y, int width,
                                                int height) {
    const std::string listing = window_pixels(window, x, y, width, height);
    std::vector<ScreenColour> colours;
    // After the header, one line per pixel: "x,y: (r,g,b)  #RRGGBB  name".
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        ScreenColour colour{};
        if (std::sscanf(line.c_str(), "%*d,%*d: (%d,%d,%d)", &colour[0], &colour[1], &colour[2]) == 3) {
            colours.push_back(colour);
        }
    }
    return colours;
}

// Whether each channel of `seen` lies within `tolerance` of `expected`.
inline bool near_colour(const ScreenColour& seen, const ScreenColour& expected, int tolerance) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
        if (std::abs(seen[channel] - expected[channel]) > tolerance) {
            return false;
        }
    }
    return true;
}

// The picture view's progress line, a light blue unlike any picture the tests send, and the column
// down the middle of the picture area where it crosses every mode's picture.
inline constexpr ScreenColour PROGRESS_LINE{148, 196, 252};
inline constexpr int PICTURE_COLUMN_X = 400;
inline constexpr int PICTURE_AREA_TOP = 20;
inline constexpr int PICTURE_AREA_HEIGHT = 510;

// The topmost row of the progress line, relative to the window, if it is drawn.
inline std::optional<int> progress_line_row(const std::string& window) {
    constexpr int TOLERANCE = 12;
    const auto column = window_colours(window, PICTURE_COLUMN_X, PICTURE_AREA_TOP, 1, PICTURE_AREA_HEIGHT);
    const auto line = std::ranges::find_if(
        column, [](const ScreenColour& seen) { return near_colour(seen, PROGRESS_LINE, TOLERANCE); });
    if (line == column.end()) {
        return std::nullopt;
    }
    return PICTURE_AREA_TOP + static_cast<int>(line - column.begin());
}

// Saves what the screen shows of the window as build/window-shots/SUITE.TEST-NAME.png, where a
// person can look at it after the run.
inline void save_window_shot(const std::string& window, const std::string& name) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder = TESSARON_BINARY_DIR "/window-shots";
    std::filesystem::create_directories(folder);
    const std::string file = std::string(test->test_suite_name()) + "." + test->name() + "-" + name + ".png";
    run_tool({"import", "-window", "root", "-crop", screen_crop(window, 0, 0, 1024, 768),
              (folder / file).string()});
}

// A rectangle of a window, in the window's own coordinates.
struct WindowRegion {
    int x;
    int y;
    int width;
    int height;
};

// How many rows below `region` the colours `before` (shot of it earlier, row by row) now stand, up
// to `range` rows down: where a control went when what is above it grew. None when not found.
inline std::optional<int> rows_moved_down(const std::string& window, const WindowRegion& region,
                                          const std::vector<ScreenColour>& before, int range) {
    const auto width = static_cast<std::size_t>(region.width);
    const auto rows = static_cast<std::size_t>(region.height);
    const std::vector<ScreenColour> tall =
        window_colours(window, region.x, region.y, region.width, region.height + range);
    if (before.size() != width * rows || tall.size() != width * (rows + static_cast<std::size_t>(range))) {
        return std::nullopt;
    }
    for (std::size_t shift = 0; shift <= static_cast<std::size_t>(range); ++shift) {
        if (std::equal(before.begin(), before.end(),
                       tall.begin() + static_cast<std::ptrdiff_t>(shift * width))) {
            return static_cast<int>(shift);
        }
    }
    return std::nullopt;
}

// What `region` of `window` shows once it shows something other than `before` in two shots
// running, so that a frame caught half drawn is not taken for the new state; none after `limit`.
inline std::optional<std::string> settled_change(const std::string& window, const WindowRegion& region,
                                                 const std::string& before,
                                                 std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::string last;
    std::string now;
    const bool changed = base::testing::eventually(
        [&] {
            last = std::exchange(now, window_pixels(window, region.x, region.y, region.width, region.height));
            return now != before && now == last;
        },
        limit);
    return changed ? std::optional<std::string>(now) : std::nullopt;
}

// Whether a modal dialog dims the window: left of the picture, the picture area's own background
// no longer shows.
inline bool dimmed(const std::string& window) {
    return window_pixels(window, 30, 300, 1, 1).find(PICTURE_BACKGROUND) == std::string::npos;
}

// Whether the status bar's message at its left end is drawn in the error colour: red well above
// green and blue, also where thin text blends it into the grey.
inline bool status_shows_error(const std::string& window) {
    return std::ranges::any_of(window_colours(window, 4, 749, 300, 14), [](const ScreenColour& seen) {
        return seen[0] > 100 && seen[0] > 3 * seen[1] / 2 && seen[0] > 3 * seen[2] / 2;
    });
}

// Where the pointer rests between clicks: the picture area, which has no hover look.
inline void rest_pointer(const std::string& window) {
    run_tool({"xdotool", "mousemove", "--window", window, std::to_string(PICTURE_COLUMN_X), "300"});
}

// The private X server hands a pointer move over with the next button event: a turn of the wheel
// up, which scrolls nothing at the top, makes the window see the pointer leave what it clicked.
inline void rest_pointer_seen(const std::string& window) {
    run_tool(
        {"xdotool", "mousemove", "--window", window, std::to_string(PICTURE_COLUMN_X), "300", "click", "4"});
}

// Moves the pointer there first, so the window sees it hover before the press.
inline void click(const std::string& window, int x, int y) {
    run_tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "sleep",
              "0.2", "click", "1"});
}

// A test of the real program in its window over a scratch home of its own.
class ProgramWindowTest : public ::testing::Test, protected ProgramHome {
  protected:
    // Starts the program and waits for its window, whose id it gives; output goes to `folder`, or
    // standard error to `standard_error` when given.
    std::string open(const std::filesystem::path& folder, std::optional<int> standard_error = std::nullopt) {
        std::filesystem::create_directories(folder);
        child = spawn_program(PROGRAM, environment, folder, standard_error);
        const auto window = await_program_window(child);
        EXPECT_TRUE(window) << "the program's window did not show";
        // The window maps before its first frame is drawn; the probe lies left of the picture,
        // on the picture area's own background, at any zoom.
        EXPECT_TRUE(base::testing::eventually(
            [&] {
                return window &&
                       window_pixels(*window, 30, 150, 1, 1).find(PICTURE_BACKGROUND) != std::string::npos;
            },
            std::chrono::seconds(20)));
        return window.value_or("");
    }

    // Waits for the program to end; one still running after 30 s (a hang, not slowness) is killed
    // so the test can report.
    ProgramRun finish(const std::filesystem::path& folder) {
        if (!base::testing::eventually([&] { return program_ended(child); }, std::chrono::seconds(30))) {
            ADD_FAILURE() << "the program did not end";
            ::kill(child, SIGKILL);
        }
        return finish_program(std::exchange(child, -1), folder);
    }

    // Ends the program as a logout does and waits for it.
    ProgramRun end_as_logout(const std::filesystem::path& folder) {
        ::kill(child, SIGTERM);
        return finish(folder);
    }

    ~ProgramWindowTest() override {
        if (child > 0) {
            ::kill(child, SIGKILL);
            finish_program(child, scratch.path());
        }
    }

    pid_t child = -1;
};

}  // namespace tessaron::app::testing
