// The real program in its window as a user meets the radio section, the device-lost dialog and the
// template library: a real rigctld with the dummy rig, the private sound server's null sink taken
// away and brought back, and a template dropped into the scratch home's templates folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/testing/outside_station.hpp"
#include "audio/default_host.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "base/testing/eventually.hpp"
#include "sstv/image/picture.hpp"
#include "sstv_template/testing/picture_files.hpp"
#include "storage/bands.hpp"
#include "testing/scratch_folder.hpp"
#include "ui/testing/program_window.hpp"
#include "worker/rig/testing/rig_observer.hpp"
#include "worker/rig/testing/rigctld_daemon.hpp"

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using testing::click;
using testing::ScreenColour;

// The dummy rig's frequency when it starts.
constexpr std::uint64_t DUMMY_RIG_START = 145'000'000;

// A rectangle of the window, in the window's own coordinates.
struct Region {
    int x;
    int y;
    int width;
    int height;
};

struct Point {
    int x;
    int y;
};

// The tabs at the top of the side panel; the face is the Transmit tab's, drawn lit once chosen.
constexpr Point TRANSMIT_TAB{965, 45};
constexpr Region TRANSMIT_TAB_FACE{916, 36, 98, 18};

// The radio section where the Receive tab shows it; the Transmit tab's first block, taller by the
// room kept for the reason TX is refused, moves it down. Connect's face finds where it went.
constexpr Region CONNECT_FACE{816, 283, 90, 12};
constexpr int RADIO_SEARCH_ROWS = 160;
constexpr Point CONNECT_BUTTON{861, 289};
constexpr Point RECONNECT_BUTTON{962, 289};
constexpr Region RECONNECT_FACE{920, 283, 84, 12};  // dimmed while disabled
constexpr Region STATE_LABEL{812, 301, 100, 14};    // "Not connected", "Connected", "Failed"
constexpr Point BAND_COMBO{912, 346};
constexpr Region BAND_COMBO_FACE{816, 338, 170, 16};  // dimmed while tuning is not offered
// The band list opens below the combo, one band a row in the plan's order: 80m, then 40m.
constexpr Region BAND_LIST_TOP{816, 364, 60, 26};
constexpr Point FORTY_METRES_ENTRY{880, 385};
constexpr Point STEP_DOWN{829, 381};
constexpr Point STEP_UP{994, 381};
constexpr Region FREQUENCY_TEXT{850, 383, 125, 12};  // "145.000 MHz", the line below the mode

// The device-lost dialog's Retry, left at the bottom of the dialog in the window's middle.
constexpr Point DIALOG_RETRY{316, 441};

constexpr Point PICTURE_MIDDLE{testing::PICTURE_COLUMN_X, 275};

// The templates list: its second row, empty until a second template is listed, and the refresh
// button at the right of its header.
constexpr Region SECOND_TEMPLATE_ROW{12, 626, 370, 14};
constexpr Point SECOND_TEMPLATE{200, 633};
constexpr Point TEMPLATES_REFRESH{385, 584};

constexpr ScreenColour CARD_RED{192, 0, 0};
constexpr ScreenColour CARD_GREEN{0, 192, 0};

std::string full_frame_template(const char* colour) {
    return "rect {\n    fill color=\"" + std::string(colour) +
           "\"\n    position x=(fw)0 y=(fh)0\n    size width=(fw)100 height=(fh)100\n}\n";
}

bool close_to(const ScreenColour& seen, const ScreenColour& expected) {
    return testing::near_colour(seen, expected, 12);
}

std::int64_t band_number(const Band& band, const std::string& key) {
    const auto found = band.extras.find(key);
    return found != band.extras.end() && std::holds_alternative<std::int64_t>(found->second)
               ? std::get<std::int64_t>(found->second)
               : -1;
}

class WindowRigAndLibraryIntegration : public testing::ProgramWindowTest {
  protected:
    // The settings, a full-frame red template and a blue stock picture. Rig control stays off
    // until Connect is pressed (the address is not dialled before), and polls often so that a
    // lost daemon shows soon.
    void write_home(const std::string& rig_address = "127.0.0.1:9") {
        testing::write_file(home / ".config/tessaron/sstv/config.toml",
                            "[library]\ntemplate = \"card.kdl\"\nstock = \"blue.png\"\n"
                            "[rig]\nenabled = false\npoll-interval = 0.2\n"
                            "[rig.ports.rig]\naddress = \"" +
                                rig_address + "\"\n");
        testing::write_file(templates / "card.kdl", full_frame_template("#c00000"));
        tmpl::testing::write_file(home / "Pictures/Tessaron SSTV/Stocks/blue.png",
                                  tmpl::testing::png_file(320, 256, [](auto, auto) {
                                      return std::array<std::uint8_t, 4>{0, 0, 255, 255};
                                  }));
    }

    // A control of the radio section where it now stands.
    Point radio(Point point) const { return {point.x, point.y + radio_shift}; }
    Region radio(Region region) const {
        return {region.x, region.y + radio_shift, region.width, region.height};
    }

    // Finds how far the radio section moved from where `receive_connect` (Connect's face on the
    // Receive tab) was shot.
    void find_radio_section(const std::vector<ScreenColour>& receive_connect) {
        const auto moved = testing::rows_moved_down(
            window, {CONNECT_FACE.x, CONNECT_FACE.y, CONNECT_FACE.width, CONNECT_FACE.height},
            receive_connect, RADIO_SEARCH_ROWS);
        ASSERT_TRUE(moved) << "the radio section's Connect was not found";
        radio_shift = *moved;
    }

    std::string shot(const Region& region) const {
        return testing::window_pixels(window, region.x, region.y, region.width, region.height);
    }

    std::vector<ScreenColour> colours(const Region& region) const {
        return testing::window_colours(window, region.x, region.y, region.width, region.height);
    }

    ScreenColour colour_at(const Point& point) const {
        const auto seen = colours({point.x, point.y, 1, 1});
        return seen.empty() ? ScreenColour{-1, -1, -1} : seen.front();
    }

    bool eventually_colour(const Point& point, const ScreenColour& expected) const {
        return base::testing::eventually([&] { return close_to(colour_at(point), expected); }, 30s);
    }

    // A click as a user makes it; the pointer then leaves so that no hover look stays behind.
    void press(const Point& point) const {
        click(window, point.x, point.y);
        testing::rest_pointer(window);
    }

    std::optional<std::string> settled_change(const Region& region, const std::string& before,
                                              std::chrono::seconds limit = 30s) const {
        return testing::settled_change(window, {region.x, region.y, region.width, region.height}, before,
                                       limit);
    }

    bool shows(const Region& region, const std::string& expected) const {
        return base::testing::eventually([&] { return shot(region) == expected; }, 30s);
    }

    // Opens the Transmit tab and waits until it is drawn chosen.
    void open_transmit_tab() const {
        const std::string before = shot(TRANSMIT_TAB_FACE);
        press(TRANSMIT_TAB);
        EXPECT_TRUE(settled_change(TRANSMIT_TAB_FACE, before)) << "the Transmit tab did not open";
    }

    bool dimmed() const { return testing::dimmed(window); }

    std::optional<int> progress_line_row() const { return testing::progress_line_row(window); }

    // Ends the program as a logout does; it must end normally.
    void quit() {
        const testing::ProgramRun run = end_as_logout(run_folder);
        EXPECT_EQ(run.status, 0) << run.standard_error;
    }

    std::filesystem::path templates = home / ".local/share/tessaron/sstv/templates";
    std::filesystem::path run_folder = scratch.path() / "run";
    std::string window;
    int radio_shift = 0;  // rows the radio section stands below its place on the Receive tab
};

TEST_F(WindowRigAndLibraryIntegration, ConnectsTunesByTheBandPlanAndReconnectsOnceTheDaemonIsBack) {
    const Band& forty = built_in_band_plan()[1];
    ASSERT_EQ(forty.name, "40m");
    const std::int64_t target = band_number(forty, "target");
    const std::int64_t step = band_number(forty, "step");
    ASSERT_GT(step, 0);
    testing::RigctldDaemon rig;
    ASSERT_TRUE(rig.running());
    write_home(rig.address());
    window = open(run_folder);
    ASSERT_FALSE(window.empty());
    testing::rest_pointer(window);
    const std::vector<ScreenColour> receive_connect = colours(CONNECT_FACE);
    open_transmit_tab();
    find_radio_section(receive_connect);
    if (HasFatalFailure()) {
        return;
    }
    const std::string not_connected = shot(radio(STATE_LABEL));
    const std::string idle_combo = shot(radio(BAND_COMBO_FACE));
    const std::string reconnect_disabled = shot(radio(RECONNECT_FACE));
    const std::string not_read = shot(radio(FREQUENCY_TEXT));

    // Tuning is offered once connected; the first poll then shows where the dummy rig starts.
    press(radio(CONNECT_BUTTON));
    ASSERT_TRUE(settled_change(radio(BAND_COMBO_FACE), idle_combo)) << "the rig did not connect";
    const auto first_reading = settled_change(radio(FREQUENCY_TEXT), not_read);
    ASSERT_TRUE(first_reading) << "no frequency was shown";
    const std::string connected = shot(radio(STATE_LABEL));
    EXPECT_NE(connected, not_connected);
    std::optional<testing::RigObserver> observer(std::in_place, rig.address());
    EXPECT_EQ(observer->frequency(), DUMMY_RIG_START);

    const std::string under_list = shot(radio(BAND_LIST_TOP));
    press(radio(BAND_COMBO));
    ASSERT_TRUE(settled_change(radio(BAND_LIST_TOP), under_list)) << "the band list did not open";
    press(radio(FORTY_METRES_ENTRY));
    const auto on = [&](std::int64_t hertz) {
        return base::testing::eventually(
            [&] { return observer->frequency() == static_cast<std::uint64_t>(hertz); }, 30s);
    };
    ASSERT_TRUE(on(target)) << observer->frequency().value_or(0);
    const auto at_target = settled_change(radio(FREQUENCY_TEXT), *first_reading);
    ASSERT_TRUE(at_target);

    press(radio(STEP_UP));
    EXPECT_TRUE(on(target + step)) << observer->frequency().value_or(0);
    EXPECT_TRUE(settled_change(radio(FREQUENCY_TEXT), *at_target));
    // One step down shows the band's target as it was shown before.
    press(radio(STEP_DOWN));
    EXPECT_TRUE(on(target)) << observer->frequency().value_or(0);
    EXPECT_TRUE(shows(radio(FREQUENCY_TEXT), *at_target));

    // A lost daemon fails the rig: Reconnect is offered in that state only, and the status bar
    // shows the error.
    observer.reset();
    rig.stop();
    ASSERT_TRUE(settled_change(radio(RECONNECT_FACE), reconnect_disabled))
        << "the lost daemon went unnoticed";
    const std::string failed = shot(radio(STATE_LABEL));
    EXPECT_NE(failed, connected);
    EXPECT_NE(failed, not_connected);
    EXPECT_TRUE(base::testing::eventually([&] { return testing::status_shows_error(window); }, 30s))
        << "no error in the status bar";

    ASSERT_TRUE(rig.start_again()) << "rigctld did not start again on " << rig.address();
    press(radio(RECONNECT_BUTTON));
    EXPECT_TRUE(shows(radio(STATE_LABEL), connected));
    EXPECT_TRUE(shows(radio(RECONNECT_FACE), reconnect_disabled));
    EXPECT_TRUE(shows(radio(FREQUENCY_TEXT), *first_reading));
    quit();
}

// config.toml swapped for a FIFO while the program runs: the save that pressing Connect causes
// neither waits on it nor replaces it. The window goes on drawing the frames after it, and a logout
// still ends the program in its normal teardown.
TEST_F(WindowRigAndLibraryIntegration, ASettingsFileSwappedForAFifoDoesNotFreezeTheWindow) {
    write_home();
    window = open(run_folder);
    ASSERT_FALSE(window.empty());
    const std::filesystem::path config = home / ".config/tessaron/sstv/config.toml";
    std::filesystem::remove(config);
    ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
    const std::string not_connected = shot(STATE_LABEL);
    press(CONNECT_BUTTON);  // a change of a setting, saved at the end of its frame
    EXPECT_TRUE(settled_change(STATE_LABEL, not_connected)) << "the window stopped drawing";
    EXPECT_EQ(std::filesystem::symlink_status(config).type(), std::filesystem::file_type::fifo);
    quit();
}

TEST_F(WindowRigAndLibraryIntegration, AnUnloadedSinkStopsReceptionUntilItIsBackAndRetried) {
    write_home();
    window = open(run_folder);
    ASSERT_FALSE(window.empty());
    const audio::host::testing::PulseTestServer& pulse = desktop.pulse();
    ASSERT_TRUE(base::testing::eventually(
        [&] {
            return !pulse.pactl({"list", "short", "source-outputs"}).output.empty();
        },
        30s))
        << "the program does not capture";
    ASSERT_TRUE(pulse.unload_sink());

    // The dialog opens over the window, which it dims.
    ASSERT_TRUE(base::testing::eventually([&] { return dimmed(); }, 30s)) << "no device-lost dialog";
    ASSERT_TRUE(pulse.load_sink());
    press(DIALOG_RETRY);
    ASSERT_TRUE(base::testing::eventually([&] { return !dimmed(); }, 30s)) << "Retry left the dialog open";

    // A picture from outside into the sink comes in on the Receive tab: the progress line below
    // the rows received so far moves down the picture.
    const std::optional<int> waiting = progress_line_row();
    auto host = audio::host::open_default_host();
    ASSERT_TRUE(host) << audio::host::to_string(host.error());
    const auto sink = testing::find_test_sink(**host);
    ASSERT_TRUE(sink);
    sstv::RgbPicture picture = sstv::RgbPicture::black(320, 240);
    std::ranges::fill(picture.pixels, sstv::Rgb{200, 0, 200});
    testing::OutsideStation station(**host, *sink, picture);
    std::optional<int> early;
    ASSERT_TRUE(base::testing::eventually(
        [&] {
            early = progress_line_row();
            return early && waiting && *early > *waiting + 4;
        },
        60s))
        << "reception did not start";
    EXPECT_TRUE(base::testing::eventually(
        [&] {
            const std::optional<int> later = progress_line_row();
            return later && *later > *early;
        },
        60s))
        << "the picture stopped growing";
    quit();
}

TEST_F(WindowRigAndLibraryIntegration, ATemplateDroppedIntoTheFolderIsListedOnRefreshAndSelectable) {
    write_home();
    window = open(run_folder);
    ASSERT_FALSE(window.empty());
    open_transmit_tab();
    ASSERT_TRUE(eventually_colour(PICTURE_MIDDLE, CARD_RED)) << "the first template's frame did not show";
    const std::string no_second_row = shot(SECOND_TEMPLATE_ROW);

    testing::write_file(templates / "second.kdl", full_frame_template("#00c000"));
    press(TEMPLATES_REFRESH);
    ASSERT_TRUE(settled_change(SECOND_TEMPLATE_ROW, no_second_row)) << "the new template was not listed";
    press(SECOND_TEMPLATE);
    EXPECT_TRUE(eventually_colour(PICTURE_MIDDLE, CARD_GREEN)) << "the frame did not change";
    quit();
    EXPECT_NE(
        testing::read_file(home / ".config/tessaron/sstv/config.toml").find("template = \"second.kdl\""),
        std::string::npos);
}

}  // namespace
}  // namespace tessaron::app
