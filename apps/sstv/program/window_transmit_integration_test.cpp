// The real program in its window, sending and receiving as a user sees it: TX clicked on the
// Transmit tab keys a real rigctld and puts the composed frame on the private sound server, where
// a second station hears it; the picture view's progress line moves down while it sends, and the
// mode list stays locked; 1750 sounds the tone and the status bar shows the output rate; a picture
// from outside grows in the Receive tab. And whatever ends a picture early (its sink unloaded, the
// sound server stopped, a signal to quit) leaves the rig unkeyed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/testing/monitor_listener.hpp"
#include "app/testing/outside_station.hpp"
#include "audio/default_host.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "base/testing/eventually.hpp"
#include "sstv_rx/session/testing/reception_record.hpp"
#include "sstv_template/testing/picture_files.hpp"
#include "testing/scratch_folder.hpp"
#include "ui/testing/program_window.hpp"
#include "worker/rig/testing/process_probe.hpp"
#include "worker/rig/testing/rig_observer.hpp"
#include "worker/rig/testing/rigctld_daemon.hpp"

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using base::testing::eventually;
using testing::click;
using testing::ScreenColour;
using testing::window_colours;

// Where the window's controls are, in a 1024×768 window at the default scale.
constexpr int RECEIVE_TAB_X = 857;
constexpr int TRANSMIT_TAB_X = 965;
constexpr int TAB_Y = 45;
constexpr int TX_X = 884;
constexpr int TX_Y = 208;
constexpr int TONE_X = 985;
// The Transmit tab's mode drop-down, its face, and a strip of bare panel below the first block
// that its list would cover when open.
constexpr int MODE_COMBO_X = 912;
constexpr int MODE_COMBO_Y = 163;
constexpr testing::WindowRegion MODE_FACE{820, 157, 120, 12};
constexpr testing::WindowRegion BELOW_MODE{830, 240, 150, 14};
// Retry in the device-lost dialog that reports reception and sending stopped.
constexpr int DIALOG_RETRY_X = 316;
constexpr int DIALOG_RETRY_Y = 449;
// The status bar's right half, where the sound items stand.
constexpr int STATUS_X = 512;
constexpr int STATUS_Y = 746;
constexpr int STATUS_WIDTH = 512;
constexpr int STATUS_HEIGHT = 20;

constexpr unsigned FRAME_WIDTH = 320;
constexpr unsigned FRAME_HEIGHT = 240;
// The template's white top half over the grey stock picture: grey levels only, so that Robot 36's
// colour differences, sent every other row, do not bleed across the edge.
constexpr std::string_view TEMPLATE =
    "rect { fill color=\"#ffffff\"; position x=(fw)0 y=(fh)0; size width=(fw)100 height=(fh)50; }\n";
constexpr std::uint8_t STOCK_GREY = 64;

// What the composed Robot 36 frame is: the template's half over the stock picture.
sstv::RgbPicture expected_frame() {
    sstv::RgbPicture frame = sstv::RgbPicture::black(FRAME_WIDTH, FRAME_HEIGHT);
    for (unsigned y = 0; y < FRAME_HEIGHT; ++y) {
        for (unsigned x = 0; x < FRAME_WIDTH; ++x) {
            frame.pixels[y * FRAME_WIDTH + x] = y < FRAME_HEIGHT / 2
                                                    ? sstv::Rgb{255, 255, 255}
                                                    : sstv::Rgb{STOCK_GREY, STOCK_GREY, STOCK_GREY};
        }
    }
    return frame;
}

// The progress line's row, once it stands below `row`.
std::optional<int> progress_below(const std::string& window, int row) {
    std::optional<int> found;
    eventually(
        [&] {
            found = testing::progress_line_row(window);
            return found && *found > row;
        },
        60s);
    return found && *found > row ? found : std::nullopt;
}

// A picture's colour as the window shows it after the SSTV round trip.
bool near(const ScreenColour& colour, const ScreenColour& expected) {
    return testing::near_colour(colour, expected, 48);
}

std::string status_items(const std::string& window) {
    return testing::window_pixels(window, STATUS_X, STATUS_Y, STATUS_WIDTH, STATUS_HEIGHT);
}

// One way of asking the program to end while a picture goes out: `signals` sent in a row, with
// standard error on a pipe nobody reads when `broken_standard_error`.
struct QuitCase {
    std::string_view what;
    std::vector<int> signals;
    bool broken_standard_error;
};

class TransmitWindowIntegration : public testing::ProgramWindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rig.running());
        testing::write_file(home / ".config/tessaron/sstv/config.toml",
                            "[station]\ncallsign = \"JA1ABC\"\n"
                            "[transmit]\nmode = \"Robot 36\"\nvolume = 0.5\nfskid = true\n"
                            "[library]\ntemplate = \"card.kdl\"\nstock = \"grey.png\"\n"
                            "[rig]\nenabled = true\n"
                            "[rig.ports.rig]\naddress = \"" +
                                rig.address() + "\"\n");
        testing::write_file(home / ".local/share/tessaron/sstv/templates/card.kdl", TEMPLATE);
        tmpl::testing::write_file(
            home / "Pictures/Tessaron SSTV/Stocks/grey.png",
            tmpl::testing::png_file(FRAME_WIDTH, FRAME_HEIGHT, [](auto, auto) {
                return std::array<std::uint8_t, 4>{STOCK_GREY, STOCK_GREY, STOCK_GREY, 255};
            }));
    }

    // The Transmit tab shows the composed frame and TX is enabled (its own red, not dimmed).
    bool ready_to_send(const std::string& window) {
        return eventually(
            [&] {
                const auto tx = window_colours(window, TX_X, TX_Y, 1, 1);
                const auto frame = window_colours(window, testing::PICTURE_COLUMN_X - 100, 100, 1, 1);
                const auto bottom = window_colours(window, testing::PICTURE_COLUMN_X, 500, 1, 1);
                // Enabled TX shows its own red, or its lighter red under the pointer while the X
                // server without a window manager does not tell the window that the pointer left it.
                return tx.size() == 1 &&
                       (tx[0] == ScreenColour{140, 40, 40} || tx[0] == ScreenColour{170, 52, 52}) &&
                       frame.size() == 1 && near(frame[0], {255, 255, 255}) && bottom.size() == 1 &&
                       near(bottom[0], {STOCK_GREY, STOCK_GREY, STOCK_GREY});
            },
            30s);
    }

    // The program's window, opened on the Transmit tab; output as `open` takes it.
    std::string open_transmit_tab(const std::filesystem::path& folder,
                                  std::optional<int> standard_error = std::nullopt) {
        const std::string window = open(folder, standard_error);
        if (!window.empty()) {
            click(window, TRANSMIT_TAB_X, TAB_Y);
        }
        return window;
    }

    // Clicks TX once it is ready; true once the rig is keyed and the picture's first rows are out.
    bool send_keyed_picture(const std::string& window, testing::RigObserver& observer) {
        testing::rest_pointer(window);
        if (!ready_to_send(window)) {
            ADD_FAILURE() << "TX did not become ready";
            return false;
        }
        click(window, TX_X, TX_Y);
        return eventually([&] { return observer.ptt() == 1u; }, 30s) &&
               progress_below(window, testing::PICTURE_AREA_TOP + 20);
    }

    // The daemon's PTT once it reads 0, which a transmitter left keyed never does.
    bool unkeyed(testing::RigObserver& observer) {
        return eventually([&] { return observer.ptt() == 0u; }, 60s);
    }

    // Runs one case in `folder`: the program must end normally and leave the rig unkeyed.
    void quit_while_keyed(const QuitCase& c, const std::filesystem::path& folder,
                          testing::RigObserver& observer) {
        std::optional<int> standard_error;
        if (c.broken_standard_error) {
            int ends[2];
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            ::close(ends[0]);
            standard_error = ends[1];
        }
        const std::string window = open_transmit_tab(folder, standard_error);
        if (standard_error) {
            ::close(*standard_error);
        }
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(send_keyed_picture(window, observer));
        for (const int signal_number : c.signals) {
            ::kill(child, signal_number);
            if (signal_number == SIGUSR1) {
                // Still sending: the progress line moves on and the rig stays keyed.
                const auto now = testing::progress_line_row(window);
                EXPECT_TRUE(now && progress_below(window, *now + 20));
                EXPECT_EQ(observer.ptt(), 1u);
            }
        }
        const testing::ProgramRun ended = finish(folder);
        EXPECT_EQ(ended.status, 0) << ended.standard_error;
        EXPECT_EQ(observer.ptt(), 0u);
    }

    testing::RigctldDaemon rig;
};

// What one click on TX gave.
struct Sending {
    bool keyed = false;
    std::optional<int> first_row;
    std::optional<int> later_row;
    std::string status_while_sending;
    bool unkeyed = false;
    std::optional<rx::ReceivedPicture> heard;
    std::vector<std::string> call_signs;
    double psnr = 0.0;
    bool mode_list_opened = false;
    bool mode_kept = false;
};

std::string region_pixels(const std::string& window, const testing::WindowRegion& region) {
    return testing::window_pixels(window, region.x, region.y, region.width, region.height);
}

TEST_F(TransmitWindowIntegration, TxKeysTheRigSendsTheFrameAndTheToneShowsTheOutputRate) {
    const std::filesystem::path folder = scratch.path() / "run";
    const std::string window = open(folder);
    ASSERT_FALSE(window.empty());
    testing::RigObserver observer(rig.address());
    click(window, TRANSMIT_TAB_X, TAB_Y);

    // Under the pointer TX keeps its red, only lighter, never the blue of the other buttons. The
    // private X server hands the pointer's move over with the next button event: a turn of the
    // wheel where the panel is at its top shows the hover.
    testing::rest_pointer(window);
    ASSERT_TRUE(ready_to_send(window));
    testing::run_tool({"xdotool", "mousemove", "--window", window, std::to_string(TX_X), std::to_string(TX_Y),
                       "click", "4"});
    EXPECT_TRUE(eventually(
        [&] {
            return window_colours(window, TX_X, TX_Y, 1, 1) == std::vector<ScreenColour>{{170, 52, 52}};
        },
        20s))
        << "TX under the pointer does not keep its red";
    testing::save_window_shot(window, "hovered-tx");

    const auto send = [&](int attempt) {
        Sending sending;
        testing::rest_pointer(window);
        EXPECT_TRUE(ready_to_send(window)) << "TX did not become ready";
        const std::string idle_status = status_items(window);
        const std::string mode_face = region_pixels(window, MODE_FACE);
        testing::MonitorListener listener;
        click(window, TX_X, TX_Y);
        sending.keyed = eventually([&] { return observer.ptt() == 1u; }, 30s);
        // Two shots while it sends: the line has moved down between them.
        sending.first_row = progress_below(window, testing::PICTURE_AREA_TOP + 20);
        if (sending.first_row) {
            // The mode that goes out stays the one shown: a click on the mode list opens nothing.
            const std::string below_mode = region_pixels(window, BELOW_MODE);
            click(window, MODE_COMBO_X, MODE_COMBO_Y);
            std::this_thread::sleep_for(1s);
            sending.mode_list_opened = region_pixels(window, BELOW_MODE) != below_mode;
            testing::rest_pointer_seen(window);
            testing::save_window_shot(window, "sending-" + std::to_string(attempt) + "a");
            sending.later_row = progress_below(window, *sending.first_row + 40);
            testing::save_window_shot(window, "sending-" + std::to_string(attempt) + "b");
        }
        sending.status_while_sending = status_items(window);
        EXPECT_NE(sending.status_while_sending, idle_status);
        sending.unkeyed = eventually(
            [&] {
                listener.listen();
                return observer.ptt() == 0u;
            },
            90s);
        // Once sent, the mode list shows the mode that went out, beside TX COMPLETE.
        sending.mode_kept = eventually([&] { return region_pixels(window, MODE_FACE) == mode_face; }, 10s);
        eventually(
            [&] {
                listener.listen();
                return listener.picture && !listener.call_signs.empty();
            },
            20s);
        sending.heard = listener.picture;
        sending.call_signs = listener.call_signs;
        if (sending.heard) {
            sending.psnr = rx::testing::rgba_psnr(expected_frame(), sending.heard->picture);
        }
        return sending;
    };
    // A machine that starves the sound server loses audio; the picture is sent once more then.
    Sending sending = send(1);
    if (!sending.heard || sending.psnr < 30.0) {
        sending = send(2);
    }
    EXPECT_TRUE(sending.keyed);
    EXPECT_FALSE(sending.mode_list_opened) << "the mode list opened while sending";
    EXPECT_TRUE(sending.mode_kept);
    ASSERT_TRUE(sending.first_row) << "no progress line during sending";
    ASSERT_TRUE(sending.later_row) << "the progress line did not move down from row " << *sending.first_row;
    EXPECT_TRUE(sending.unkeyed);
    ASSERT_TRUE(sending.heard);
    EXPECT_EQ(sending.heard->mode, sstv::SstvMode::Robot36);
    EXPECT_GE(sending.psnr, 30.0);
    EXPECT_EQ(sending.call_signs, std::vector<std::string>{"JA1ABC"});

    // The tone opens the output as sending did, so the status bar shows the same rate.
    testing::rest_pointer(window);
    ASSERT_TRUE(ready_to_send(window));
    const std::string idle_status = status_items(window);
    click(window, TONE_X, TX_Y);
    EXPECT_TRUE(eventually([&] { return status_items(window) == sending.status_while_sending; }, 30s))
        << "the status bar does not show the output rate during the tone";
    EXPECT_EQ(observer.ptt(), 1u);
    click(window, TONE_X, TX_Y);
    EXPECT_TRUE(eventually([&] { return observer.ptt() == 0u; }, 30s));
    testing::rest_pointer(window);
    EXPECT_TRUE(eventually([&] { return status_items(window) == idle_status; }, 30s));

    EXPECT_EQ(end_as_logout(folder).status, 0);
}

TEST_F(TransmitWindowIntegration, APictureFromOutsideGrowsInTheReceiveTab) {
    const std::filesystem::path folder = scratch.path() / "run";
    const std::string window = open(folder);
    ASSERT_FALSE(window.empty());
    click(window, RECEIVE_TAB_X, TAB_Y);

    auto host = audio::host::open_default_host();
    ASSERT_TRUE(host);
    const auto sink = testing::find_test_sink(**host);
    ASSERT_TRUE(sink);
    const sstv::Rgb purple{200, 0, 200};
    sstv::RgbPicture picture = sstv::RgbPicture::black(FRAME_WIDTH, FRAME_HEIGHT);
    std::ranges::fill(picture.pixels, purple);
    testing::OutsideStation station(**host, *sink, picture);

    const auto first_row = progress_below(window, testing::PICTURE_AREA_TOP + 20);
    ASSERT_TRUE(first_row) << "no picture began";
    testing::save_window_shot(window, "receiving-a");
    const auto later_row = progress_below(window, *first_row + 40);
    testing::save_window_shot(window, "receiving-b");
    ASSERT_TRUE(later_row) << "the picture did not grow from row " << *first_row;
    // What was received above the line shows the outside station's colour.
    const auto above = window_colours(window, testing::PICTURE_COLUMN_X, *later_row - 10, 1, 1);
    ASSERT_EQ(above.size(), 1u);
    EXPECT_TRUE(near(above[0], {purple[0], purple[1], purple[2]}));

    EXPECT_EQ(end_as_logout(folder).status, 0);
}

// The sink unloaded under a picture takes the output and the capture from its monitor with it: the
// transmission ends unkeyed, the device-lost dialog says so naming the output, and once the sink is
// back Retry opens both again, as the status bar's sound items show.
TEST_F(TransmitWindowIntegration, AnUnloadedSinkEndsThePictureUnkeyedAndRetryOpensTheOutputAgain) {
    const std::filesystem::path folder = scratch.path() / "run";
    const std::string window = open_transmit_tab(folder);
    ASSERT_FALSE(window.empty());
    testing::RigObserver observer(rig.address());
    testing::rest_pointer(window);
    ASSERT_TRUE(ready_to_send(window));
    const std::string idle_status = status_items(window);
    ASSERT_TRUE(send_keyed_picture(window, observer));

    ASSERT_TRUE(desktop.pulse().unload_sink());
    EXPECT_TRUE(unkeyed(observer)) << "the rig stayed keyed after the output was lost";
    ASSERT_TRUE(eventually([&] { return testing::dimmed(window); }, 30s)) << "no device-lost dialog";
    testing::save_window_shot(window, "output-lost");
    ASSERT_TRUE(desktop.pulse().load_sink());
    click(window, DIALOG_RETRY_X, DIALOG_RETRY_Y);
    testing::rest_pointer(window);
    ASSERT_TRUE(eventually([&] { return !testing::dimmed(window); }, 30s)) << "Retry left the dialog open";
    EXPECT_TRUE(eventually([&] { return status_items(window) == idle_status; }, 30s))
        << "the output and the input did not come back";
    const testing::ProgramRun ended = end_as_logout(folder);
    EXPECT_EQ(ended.status, 0);
    // The loss is the output's, under its name: what the dialog and the status bar show.
    EXPECT_NE(ended.standard_error.find(std::string("playback stopped: ") +
                                        audio::host::testing::PulseTestServer::SINK_DESCRIPTION),
              std::string::npos)
        << ended.standard_error;
}

// A sound server stopped dead under a picture takes no more samples: the transmission ends with an
// error in the status bar and unkeys while the server is still stopped.
TEST_F(TransmitWindowIntegration, AStoppedSoundServerEndsThePictureUnkeyed) {
    const std::filesystem::path folder = scratch.path() / "run";
    const std::string window = open_transmit_tab(folder);
    ASSERT_FALSE(window.empty());
    testing::RigObserver observer(rig.address());
    ASSERT_TRUE(send_keyed_picture(window, observer));

    const audio::host::testing::PulseTestServer& pulse = desktop.pulse();
    pulse.freeze();
    const bool released = unkeyed(observer);
    const bool shown = eventually([&] { return testing::status_shows_error(window); }, 30s);
    pulse.thaw();
    EXPECT_TRUE(released) << "the rig stayed keyed while the sound server was stopped";
    EXPECT_TRUE(shown) << "no error in the status bar";
    EXPECT_EQ(end_as_logout(folder).status, 0);
}

// Each way the desktop or a terminal asks the program to end, sent while a picture goes out,
// ends in the normal teardown: the program exits normally and the rig is unkeyed. A user signal
// before changes nothing, and neither does standard error on a pipe nobody reads.
TEST_F(TransmitWindowIntegration, QuitSignalsWhileKeyedEndInTheNormalTeardown) {
    const QuitCase cases[] = {
        {"a user signal, then a hang-up", {SIGUSR1, SIGHUP}, false},
        {"an interrupt, with standard error on a closed pipe", {SIGINT}, true},
        {"a quit", {SIGQUIT}, false},
        {"a logout: a termination and a hang-up at once", {SIGTERM, SIGHUP}, false},
    };
    testing::RigObserver observer(rig.address());
    int run = 0;
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = scratch.path() / ("run-" + std::to_string(++run));
        quit_while_keyed(c, folder, observer);
        if (child > 0) {  // a case cut short leaves its program behind
            ::kill(child, SIGKILL);
            (void)finish(folder);
        }
    }
}

// A rig script whose receive keys the rig again and then waits on a command that never ends: a
// logout meanwhile ends the command and the program in its normal teardown, with the rig unkeyed.
TEST_F(TransmitWindowIntegration, ALogoutWhileTheScriptKeyedFromReceiveEndsUnkeyed) {
    const std::filesystem::path pid_file = scratch.path() / "child.pid";
    testing::write_file(
        home / ".config/tessaron/sstv/rigcontrol.lua",
        "return {\n"
        "  transmit = function(ctx) ctx.ports.rig:send('T 1') end,\n"
        "  receive = function(ctx)\n"
        "    ctx.ports.rig:send('T 0') ctx.ports.rig:send('F 7100000') ctx.ports.rig:send('T 1')\n"
        "    os.execute('echo $$ > " +
            pid_file.string() +
            "; exec sleep 1000')\n"
            "  end,\n"
            "}\n");
    const std::filesystem::path folder = scratch.path() / "run";
    const std::string window = open_transmit_tab(folder);
    ASSERT_FALSE(window.empty());
    testing::RigObserver observer(rig.address());
    testing::rest_pointer(window);
    ASSERT_TRUE(ready_to_send(window));
    click(window, TONE_X, TX_Y);
    ASSERT_TRUE(eventually([&] { return observer.ptt() == 1u; }, 30s));
    click(window, TONE_X, TX_Y);
    ASSERT_TRUE(eventually([&] { return testing::pid_in(pid_file) > 0; }, 30s)) << "receive did not run";
    EXPECT_EQ(observer.frequency(), 7'100'000u);
    // Keyed now, for the call's 5 s unless the logout comes first.
    const testing::ProgramRun ended = end_as_logout(folder);
    EXPECT_EQ(ended.status, 0) << ended.standard_error;
    EXPECT_EQ(observer.ptt(), 0u);
    EXPECT_TRUE(testing::process_ended(testing::pid_in(pid_file)));
}

}  // namespace
}  // namespace tessaron::app
