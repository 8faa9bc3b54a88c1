// The real program in its window on a private X server with a private sound server: what a user
// sees and does first — the title, the picture background, the File menu's Quit, a logout's
// SIGTERM, a second start, a start without a display and the Japanese menu strip.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/testing/eventually.hpp"
#include "testing/scratch_folder.hpp"
#include "ui/testing/program_window.hpp"
#include "values/window_name.hpp"

namespace tessaron::app {
namespace {

using testing::click;
using testing::PICTURE_BACKGROUND;
using testing::PROGRAM;
using testing::ProgramRun;
using testing::run_tool;
using testing::screen_crop;
using testing::window_pixels;

// The lowest row, relative to the window, with light text in the band x 4…80, y 20…400 where the
// File menu opens: the bottom of its last entry, Quit.
std::optional<int> lowest_menu_text_row(const std::string& window, const std::filesystem::path& scratch) {
    constexpr int TOP = 20;
    const std::string band = (scratch / "menu-band.png").string();
    run_tool({"import", "-window", "root", "-crop", screen_crop(window, 4, TOP, 76, 380), band});
    // The bounding box of what is light, as "WxH+X+Y".
    const std::string box = run_tool({"convert", band, "-threshold", "50%", "-format", "%@", "info:"}).output;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    if (std::sscanf(box.c_str(), "%dx%d+%d+%d", &width, &height, &left, &top) != 4 || width == 0) {
        return std::nullopt;
    }
    return TOP + top + height;
}

class ProgramWindowIntegration : public testing::ProgramWindowTest {};

TEST_F(ProgramWindowIntegration, OpensTitledOverThePictureBackgroundAndQuitsFromTheFileMenu) {
    const std::filesystem::path folder = scratch.path() / "run";
    const std::string window = open(folder);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(run_tool({"xdotool", "getwindowname", window}).output, window_name() + "\n");
    EXPECT_EQ(window_name(), "Tessaron SSTV 0.4.2");
    // The side panel at the right is not picture area.
    EXPECT_EQ(window_pixels(window, 900, 400, 1, 1).find(PICTURE_BACKGROUND), std::string::npos);

    click(window, 18, 10);
    std::optional<int> quit_row;
    ASSERT_TRUE(base::testing::eventually(
        [&] {
            return (quit_row = lowest_menu_text_row(window, scratch.path())).has_value() && *quit_row > 60;
        },
        std::chrono::seconds(20)))
        << "the File menu did not open";
    click(window, 20, *quit_row - 5);

    const ProgramRun run = finish(folder);
    EXPECT_EQ(run.status, 0) << run.standard_error;
}

TEST_F(ProgramWindowIntegration, SigtermEndsItNormally) {
    const std::filesystem::path folder = scratch.path() / "run";
    ASSERT_FALSE(open(folder).empty());
    const ProgramRun run = end_as_logout(folder);
    EXPECT_EQ(run.status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error.find("Error"), std::string::npos) << run.standard_error;
}

TEST_F(ProgramWindowIntegration, ASecondStartWhileItRunsLeavesAtOnce) {
    const std::filesystem::path folder = scratch.path() / "first";
    ASSERT_FALSE(open(folder).empty());

    const std::filesystem::path second = scratch.path() / "second";
    std::filesystem::create_directories(second);
    const ProgramRun run = testing::run_program(PROGRAM, environment, second);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_FALSE(testing::program_ended(child));

    EXPECT_EQ(end_as_logout(folder).status, 0);
}

TEST_F(ProgramWindowIntegration, WithoutADisplayItSaysSoAndLeaves) {
    environment.erase("DISPLAY");  // and no WAYLAND_DISPLAY either
    const std::filesystem::path folder = scratch.path() / "run";
    std::filesystem::create_directories(folder);
    child = testing::spawn_program(PROGRAM, environment, folder);
    const ProgramRun run = finish(folder);
    EXPECT_EQ(run.status, 1) << run.standard_error;
    EXPECT_NE(run.standard_error.find("Error: \"no display to open the window on: neither DISPLAY nor "
                                      "WAYLAND_DISPLAY is set\""),
              std::string::npos)
        << run.standard_error;
}

TEST_F(ProgramWindowIntegration, JapaneseMenuTitlesChangeTheMenuStrip) {
    const auto menu_strip = [&](const std::filesystem::path& folder) {
        const std::string window = open(folder);
        const std::string strip = window.empty() ? "" : window_pixels(window, 0, 0, 300, 20);
        EXPECT_EQ(end_as_logout(folder).status, 0);
        return strip;
    };
    const std::string english = menu_strip(scratch.path() / "english");
    testing::write_file(home / ".config/tessaron/sstv/config.toml", "language = \"ja\"\n");
    const std::string japanese = menu_strip(scratch.path() / "japanese");
    ASSERT_FALSE(english.empty());
    EXPECT_NE(english, japanese);
}

}  // namespace
}  // namespace tessaron::app
