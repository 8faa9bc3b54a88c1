// The real program in its window as a user types into it: keys sent through the X server to the
// focused window, as a keyboard sends them. The Station dialog's grid and a new template variable
// survive the Escape that closes their dialogs, and the QSO call sign is upper-cased while it is
// typed. The last test leaves the shot of the main window that the README shows.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/testing/eventually.hpp"
#include "sstv_template/testing/picture_files.hpp"
#include "testing/scratch_folder.hpp"
#include "ui/testing/program_window.hpp"

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using testing::run_tool;

struct Point {
    int x;
    int y;
};

using Region = testing::WindowRegion;

// Where the controls are, in a 1024×768 window at the default scale. The dialogs open in the
// middle of the window.
constexpr Point SETTINGS_MENU{92, 10};
constexpr Point STATION_ITEM{100, 35};
constexpr Point VARIABLES_ITEM{110, 51};
constexpr Region MENU_ITEMS{70, 28, 100, 30};
// A text field: where it is clicked, and its left edge, where the text cursor of an empty field
// shows once the field has the keyboard (the field's own colour does not change).
struct Field {
    Point click;
    int left;
};

constexpr Field GRID_FIELD{{550, 398}, 412};
constexpr Point ADD_VARIABLE{313, 380};
constexpr Region FIRST_ROW{300, 362, 420, 20};
constexpr Field FIRST_NAME{{380, 372}, 302};
constexpr Field FIRST_VALUE{{580, 372}, 464};
// Left of the picture, on the picture area's own background unless a dialog dims the window.
constexpr Point DIM_PROBE{30, 300};
// The QSO section's call field, and the part of it that shows the first three characters.
constexpr Field CALL_FIELD{{950, 459}, 895};
constexpr Region CALL_START{897, 451, 18, 14};
constexpr Point TRANSMIT_TAB{965, 45};
// Near the top left of the composed frame as the picture view shows it, and the stock picture's
// colour there.
constexpr Point CARD_CORNER{200, 100};
constexpr testing::ScreenColour STOCK_NEAR_CORNER{50, 100, 190};

constexpr int FRAME_WIDTH = 320;
constexpr int FRAME_HEIGHT = 256;

class WindowTypingIntegration : public testing::ProgramWindowTest {
  protected:
    void SetUp() override { testing::write_file(config_file, "[station]\ncallsign = \"JA1ABC\"\n"); }

    std::string shot(const Region& region) const {
        return testing::window_pixels(window, region.x, region.y, region.width, region.height);
    }

    std::optional<std::string> settled_change(const Region& region, const std::string& before) const {
        return testing::settled_change(window, region, before);
    }

    // A click on `point`, and then the window takes the keyboard so that the keys go to it.
    void press(const Point& point) const {
        testing::click(window, point.x, point.y);
        run_tool({"xdotool", "windowfocus", "--sync", window});
    }

    // A click that changes what `region` shows (a field taking the keyboard, a menu opening), and
    // the wait for the change, so that no key goes out before the window has seen the click.
    void press_until_changed(const Point& point, const Region& region) const {
        const std::string before = shot(region);
        press(point);
        EXPECT_TRUE(settled_change(region, before))
            << "no change after the click at " << point.x << "," << point.y;
    }

    // A click on an empty field, until it shows its text cursor.
    void press_field(const Field& field) const {
        press_until_changed(field.click, {field.left + 2, field.click.y - 7, 6, 14});
    }

    void choose_from_settings(const Point& item) const {
        press_until_changed(SETTINGS_MENU, MENU_ITEMS);
        press(item);
        EXPECT_TRUE(base::testing::eventually([&] { return dimmed(); }, 30s)) << "the dialog did not open";
    }

    bool dimmed() const {
        return testing::window_pixels(window, DIM_PROBE.x, DIM_PROBE.y, 1, 1)
                   .find(testing::PICTURE_BACKGROUND) == std::string::npos;
    }

    // Holds `keys` (such as "ctrl+a") down for a moment. The kit of this version reads keys as
    // held or not in each frame: a key pressed and let go between two frames would go unseen.
    static void hold(const std::string& keys) {
        run_tool({"xdotool", "keydown", keys, "sleep", "0.2", "keyup", keys});
    }

    // Escape, and the wait until the dialog has closed.
    void escape() const {
        hold("Escape");
        EXPECT_TRUE(base::testing::eventually([&] { return !dimmed(); }, 30s))
            << "Escape did not close the dialog";
    }

    static void type(const std::string& text) { run_tool({"xdotool", "type", "--delay", "40", text}); }

    // Whether the settings file holds `line`. It is written at the end of the frame that changed
    // it, which has been drawn by the time the dialog is seen closed.
    bool saved(const std::string& line) const {
        return base::testing::eventually(
            [&] { return testing::read_file(config_file).find(line) != std::string::npos; }, 10s);
    }

    std::filesystem::path config_file = home / ".config/tessaron/sstv/config.toml";
    std::filesystem::path run_folder = scratch.path() / "run";
    std::string window;
};

TEST_F(WindowTypingIntegration, TheStationGridAndANewVariableSurviveEscape) {
    window = open(run_folder);
    ASSERT_FALSE(window.empty());

    choose_from_settings(STATION_ITEM);
    press_field(GRID_FIELD);
    type("pm95");
    escape();
    EXPECT_TRUE(saved("grid = \"pm95\"")) << testing::read_file(config_file);

    choose_from_settings(VARIABLES_ITEM);
    press_until_changed(ADD_VARIABLE, FIRST_ROW);
    press_field(FIRST_NAME);
    type("op");
    press_field(FIRST_VALUE);
    type("Taro");
    escape();
    EXPECT_TRUE(saved("op = \"Taro\"")) << testing::read_file(config_file);

    EXPECT_EQ(end_as_logout(run_folder).status, 0);
}

TEST_F(WindowTypingIntegration, TheQsoCallIsUpperCasedWhileItIsTyped) {
    // A QSL card over a sky-to-sea stock picture, for the README's shot of the Transmit tab.
    testing::write_file(config_file,
                        "[station]\ncallsign = \"JA1ABC\"\n"
                        "[transmit]\nmode = \"Martin 1\"\n"
                        "[library]\ntemplate = \"card.kdl\"\nstock = \"sea.png\"\n");
    testing::write_file(home / ".local/share/tessaron/sstv/templates/card.kdl",
                        "text \"${contact.callsign} de ${station.callsign}\" {\n"
                        "    font family=\"DejaVu Sans\" size=(fh)11 weight=700\n"
                        "    fill color=\"#ffffff\"\n"
                        "    stroke color=\"#000000\" width=(em)0.05\n"
                        "    position x=(fw)50 y=(fh)40 anchor=center\n"
                        "}\n"
                        "text \"UR ${report.sent}\" {\n"
                        "    font family=\"DejaVu Sans\" size=(fh)7 weight=400\n"
                        "    fill color=\"#ffcc00\"\n"
                        "    position x=(fw)50 y=(fh)60 anchor=center\n"
                        "}\n");
    tmpl::testing::write_file(home / "Pictures/Tessaron SSTV/Stocks/sea.png",
                              tmpl::testing::png_file(FRAME_WIDTH, FRAME_HEIGHT, [](auto x, auto y) {
                                  const auto across = static_cast<std::uint8_t>(x * 255 / FRAME_WIDTH);
                                  const auto down = static_cast<std::uint8_t>(y * 255 / FRAME_HEIGHT);
                                  return std::array<std::uint8_t, 4>{
                                      static_cast<std::uint8_t>(40 + across / 4),
                                      static_cast<std::uint8_t>(90 + down / 3),
                                      static_cast<std::uint8_t>(200 - down / 2), 255};
                              }));
    window = open(run_folder);
    ASSERT_FALSE(window.empty());

    const std::string empty = shot(CALL_START);
    press_field(CALL_FIELD);
    type("ja1xyz");
    const auto typed_lower = settled_change(CALL_START, empty);
    ASSERT_TRUE(typed_lower) << "the typed call sign does not show";

    // The same call sign typed with Shift held down for its letters.
    hold("ctrl+a");
    hold("BackSpace");
    EXPECT_TRUE(base::testing::eventually([&] { return shot(CALL_START) != *typed_lower; }, 30s));
    // xdotool's type takes all its remaining words as text: the keys go up in a command of their own.
    run_tool({"xdotool", "keydown", "shift", "type", "--delay", "40", "ja"});
    run_tool({"xdotool", "keyup", "shift"});
    type("1");
    run_tool({"xdotool", "keydown", "shift", "type", "--delay", "40", "xyz"});
    run_tool({"xdotool", "keyup", "shift"});
    EXPECT_TRUE(base::testing::eventually([&] { return shot(CALL_START) == *typed_lower; }, 30s))
        << "lower-case typing does not show as upper case";

    // The card with the call sign on the Transmit tab, for the README: once the view shows the
    // composed frame's stock picture at its top left.
    testing::click(window, TRANSMIT_TAB.x, TRANSMIT_TAB.y);
    testing::rest_pointer(window);
    EXPECT_TRUE(base::testing::eventually(
        [&] {
            const auto seen = testing::window_colours(window, CARD_CORNER.x, CARD_CORNER.y, 1, 1);
            return seen.size() == 1 && testing::near_colour(seen[0], STOCK_NEAR_CORNER, 40);
        },
        30s))
        << "the Transmit tab does not show the composed card";
    testing::save_window_shot(window, "main-window");

    EXPECT_EQ(end_as_logout(run_folder).status, 0);
}

}  // namespace
}  // namespace tessaron::app
