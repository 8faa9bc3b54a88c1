// Test support: the real program in its window on a private desktop session — starting it over a
// scratch home, reading what the screen shows of its window, pointing and clicking as a user does,
// and waiting for it to end.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <regex>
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
    const std::string geometry = run_tool({"xdotool", "getwindowgeometry", "--shell", window}).output;
    std::smatch found;
    int left = 0;
    int top = 0;
    if (std::regex_search(geometry, found, std::regex("X=(-?[0-9]+)"))) {
        left = std::stoi(found[1]);
    }
    if (std::regex_search(geometry, found, std::regex("Y=(-?[0-9]+)"))) {
        top = std::stoi(found[1]);
    }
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
    const std::regex pixel(R"(\n[0-9]+,[0-9]+: \(([0-9]+),([0-9]+),([0-9]+))");
    for (auto found = std::sregex_iterator(listing.begin(), listing.end(), pixel);
         found != std::sregex_iterator(); ++found) {
        colours.push_back({std::stoi((*found)[1]), std::stoi((*found)[2]), std::stoi((*found)[3])});
    }
    return colours;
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

// Moves the pointer there first, so the window sees it hover before the press.
inline void click(const std::string& window, int x, int y) {
    run_tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "sleep",
              "0.2", "click", "1"});
}

// A test of the real program in its window over a scratch home of its own.
class ProgramWindowTest : public ::testing::Test, protected ProgramHome {
  protected:
    // Starts the program and waits for its window, whose id it gives; output goes to `folder`.
    std::string open(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        child = spawn_program(PROGRAM, environment, folder);
        const auto window = await_program_window(child);
        EXPECT_TRUE(window) << "the program's window did not show";
        // The window maps before its first frame is drawn; the probe lies left of the picture,
        // on the picture area's own background.
        EXPECT_TRUE(base::testing::eventually(
            [&] {
                return window &&
                       window_pixels(*window, 30, 300, 1, 1).find(PICTURE_BACKGROUND) != std::string::npos;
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

    ~ProgramWindowTest() override {
        if (child > 0) {
            ::kill(child, SIGKILL);
            finish_program(child, scratch.path());
        }
    }

    pid_t child = -1;
};

}  // namespace tessaron::app::testing
