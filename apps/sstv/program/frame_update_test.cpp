/*
 * Exercises single actions and whole frames. The action table applies each action directly to a
 * fresh App and saves, without a window. The other frame tests go through a fixture that owns the
 * harness, the App, a window context and a stub view: each call hands the stub at most one action,
 * runs the frame and takes the commands it left on the window. Because the stub records the App's
 * state while drawing, the tests can also tell what happened before the view ran and what came
 * after.
 */
#include "program/frame_update.hpp"

#include "app/app.hpp"
#include "app/apply_action.hpp"
#include "app/repaint_delay.hpp"
#include "app/settings_sync.hpp"
#include "app/testing/app_harness.hpp"
#include "ui/window/window_context.hpp"
#include "values/ui_scale.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessaron::app {
namespace {

using testing::AppHarness;

// A view that returns the given action once and records what the App looked like when drawn.
struct StubView {
    std::optional<AppAction> action;
    std::vector<float> scales_seen;
    std::vector<bool> sized_seen;
    std::vector<std::size_t> menus_seen;

    // The returned function holds a pointer to this stub and writes into its vectors, so the stub
    // must outlive it and stay where it is.
    MainView view() {
        return [this](const App& app, const std::vector<Menu>& menus, WindowContext&) {
            scales_seen.push_back(app.settings.ui_scale);
            sized_seen.push_back(app.window_sized);
            menus_seen.push_back(menus.size());
            AppActions actions;
            // The exchange empties the stored action, so drawing again without a new one returns
            // an empty list.
            if (auto taken = std::exchange(action, std::nullopt)) {
                actions.push_back(std::move(*taken));
            }
            return actions;
        };
    }
};

struct FrameFixture {
    // Declared before the App that is started from it, so it is destroyed after that App.
    AppHarness harness;
    std::unique_ptr<App> app = harness.start();
    WindowContext window;
    StubView stub;

    // Calling it without an action also clears whatever the stub still held. Taking the commands
    // empties them, so each result shows one frame alone.
    WindowCommands frame(std::optional<AppAction> action = std::nullopt) {
        stub.action = std::move(action);
        update_frame(*app, window, stub.view());
        return window.take_commands();
    }
};

// One row of the action table: prepare sets the App up before the action, and check runs after the
// settings were saved, so it may look at the config text as well.
struct ActionCase {
    const char* name;
    AppAction action;
    std::function<void(App&)> prepare;
    std::function<void(const App&, const AppHarness&)> check;
};

TEST(AppUpdate, EveryActionKindChangesTheApp) {
    const auto unchanged = [](App&) {};
    const std::vector<ActionCase> cases = {
        {"input device", AppAction{SelectInputDevice{"Microphone"}}, unchanged,
         [](const App& app, const AppHarness& harness) {
             EXPECT_EQ(app.audio_state.selected_input->label, "Microphone");
             // The first stream comes from the start, so a second one proves the restart even
             // though the label is the same as before. The unknown device below must leave the
             // count at one.
             EXPECT_EQ(harness.host->state().streams.size(), 2u);  // restarted on the same device
         }},
        {"unknown input device", AppAction{SelectInputDevice{"gone"}}, unchanged,
         [](const App&, const AppHarness& harness) { EXPECT_EQ(harness.host->state().streams.size(), 1u); }},
        {"output device", AppAction{SelectOutputDevice{"Speakers"}},
         [](App& app) { app.audio_state.selected_output.reset(); },
         [](const App& app, const AppHarness&) {
             // The selection was cleared beforehand, so this label can only come from the action.
             EXPECT_EQ(app.audio_state.selected_output->label, "Speakers");
         }},
        {"unknown output device", AppAction{SelectOutputDevice{"50%"}},
         [](App& app) { app.audio_state.selected_output.reset(); },
         [](const App& app, const AppHarness&) { EXPECT_FALSE(app.audio_state.selected_output); }},
        {"language", AppAction{SetLanguage{shell::Language::Japanese}}, unchanged,
         [](const App& app, const AppHarness& harness) {
             EXPECT_EQ(app.localizer.language(), shell::Language::Japanese);
             EXPECT_NE(harness.config_text().find("language = \"ja\""), std::string::npos);
         }},
        {"station dialog", AppAction{OpenStationDialog{}}, unchanged,
         [](const App& app, const AppHarness&) { EXPECT_TRUE(app.station_dialog_open); }},
        {"variables dialog", AppAction{OpenVariablesDialog{}},
         [](App& app) {
             app.settings.variables = {{"b", "2"}, {"a", "1"}};
         },
         [](const App& app, const AppHarness&) {
             EXPECT_TRUE(app.variables_dialog_open);
             // The rows are expected in name order, although the variables were given with b
             // first.
             const std::vector<std::pair<std::string, std::string>> rows = {{"a", "1"}, {"b", "2"}};
             EXPECT_EQ(app.variable_rows, rows);
         }},
        {"FSK ID", AppAction{ToggleSendFskid{}}, unchanged,
         [](const App& app, const AppHarness&) { EXPECT_FALSE(app.settings.send_fskid); }},
        {"contest", AppAction{ToggleContestMode{}}, unchanged,
         [](const App& app, const AppHarness& harness) {
             EXPECT_TRUE(app.settings.contest);
             EXPECT_NE(harness.config_text().find("contest = true"), std::string::npos);  // saved this frame
         }},
        {"VIS restart", AppAction{ToggleVisRestart{}}, unchanged,
         [](const App& app, const AppHarness& harness) {
             // The switch has to arrive in three places: the saved settings, the receive state and
             // the controls that the running receiver was given.
             EXPECT_FALSE(app.settings.vis_restart);
             EXPECT_FALSE(app.audio_state.receive.vis_restart);
             EXPECT_FALSE(harness.probe->current_controls()->vis_restart.load());
         }},
        {"strict VIS", AppAction{ToggleVisStrict{}}, unchanged,
         [](const App& app, const AppHarness& harness) {
             EXPECT_TRUE(app.settings.vis_strict);
             EXPECT_TRUE(harness.probe->current_controls()->vis_strict.load());
         }},
        {"default script", AppAction{WriteDefaultScript{}}, unchanged,
         [](const App& app, const AppHarness& harness) {
             EXPECT_TRUE(std::filesystem::exists(harness.paths.config_file.parent_path() / "rigcontrol.lua"));
             // Stops the case here when there is no notice, since the next line dereferences it.
             ASSERT_TRUE(app.info_notice);
             EXPECT_NE(notice_text(*app.info_notice, app.localizer).find("rigcontrol.lua"),
                       std::string::npos);
         }},
        {"default band plan", AppAction{WriteDefaultBandPlan{}}, unchanged,
         [](const App& app, const AppHarness& harness) {
             EXPECT_TRUE(std::filesystem::exists(harness.paths.config_file.parent_path() / "bands.toml"));
             ASSERT_TRUE(app.info_notice);
             EXPECT_NE(notice_text(*app.info_notice, app.localizer).find("bands.toml"), std::string::npos);
         }},
        {"auto history", AppAction{ToggleAutoHistory{}}, unchanged,
         [](const App& app, const AppHarness&) { EXPECT_FALSE(app.settings.auto_history); }},
        {"history format", AppAction{SetHistoryFormat{HistoryFormat::Png}}, unchanged,
         [](const App& app, const AppHarness&) {
             EXPECT_EQ(app.settings.history_format, HistoryFormat::Png);
         }},
        {"manual", AppAction{OpenManual{}}, [](App& app) { app.notice() = Notice::worded("old failure"); },
         [](const App& app, const AppHarness&) { EXPECT_FALSE(app.library.message); }},
        {"zoom in", AppAction{ZoomIn{}}, unchanged,
         [](const App& app, const AppHarness&) { EXPECT_FLOAT_EQ(app.settings.ui_scale, 1.1f); }},
        {"zoom out", AppAction{ZoomOut{}}, unchanged,
         [](const App& app, const AppHarness&) { EXPECT_FLOAT_EQ(app.settings.ui_scale, 0.9f); }},
        {"zoom reset", AppAction{ZoomReset{}}, [](App& app) { app.settings.ui_scale = 2.0f; },
         [](const App& app, const AppHarness&) { EXPECT_FLOAT_EQ(app.settings.ui_scale, 1.0f); }},
        {"folder", AppAction{OpenFolder{FolderKind::Received}},
         [](App& app) { app.notice() = Notice::worded("old failure"); },
         [](const App& app, const AppHarness&) { EXPECT_FALSE(app.library.message); }},
        {"quit", AppAction{Quit{}}, unchanged,
         [](const App& app, const AppHarness&) { EXPECT_TRUE(app.quit_requested); }},
        {"fresh device lists", AppAction{RefreshAudioDevices{}},
         [](App& app) {
             // The device is added after the start has read the device list, so only the refresh
             // can bring it in. The cast relies on the harness giving the App a fake host.
             auto& host = static_cast<audio::host::FakeHost&>(*app.audio_state.host);
             host.state().devices.push_back(testing::fake_device("usb", "USB Audio", true));
         },
         [](const App& app, const AppHarness&) {
             ASSERT_EQ(app.audio_state.inputs.size(), 2u);
             EXPECT_EQ(app.audio_state.inputs[1].label, "USB Audio");
             // A refresh must not move the user's selection to the newly found device.
             EXPECT_EQ(app.audio_state.selected_input->label, "Microphone");
         }},
    };
    // One flag per menu action kind, indexed by the action's position among its alternatives. A
    // kind without a row leaves its flag false and fails the count at the end, so a new menu
    // action needs a row here. An index past the menu kinds makes at() throw.
    std::vector<bool> kinds_seen(MENU_ACTION_KINDS);
    for (const ActionCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Each row gets its own harness and App, so files, streams and settings left by one action
        // cannot satisfy the check of another.
        AppHarness harness;
        const auto app = harness.start();
        test.prepare(*app);
        apply_action(*app, test.action);
        // Stands in for the save that a frame does after its actions; without it the config text
        // checks would find nothing new.
        save_changed_settings(*app);
        test.check(*app, harness);
        kinds_seen.at(test.action.index()) = true;
    }
    EXPECT_EQ(std::count(kinds_seen.begin(), kinds_seen.end(), false), 0);
}

TEST(AppUpdate, TheSameLanguageKeepsTheLocalizer) {
    AppHarness harness;
    const auto app = harness.start();
    const std::string before = app->localizer.text("menu-file");
    // Choosing the language already in use must leave the texts as they were.
    apply_action(*app, AppAction{SetLanguage{app->localizer.language()}});
    EXPECT_EQ(app->localizer.text("menu-file"), before);
}

TEST(AppUpdate, TheFrameSizesOnceReadsTheZoomBackAndKeepsTheKitInStep) {
    FrameFixture fixture;
    // No monitor known: nothing is sent and the step repeats.
    EXPECT_FALSE(fixture.frame().inner_size);
    EXPECT_FALSE(fixture.app->window_sized);

    fixture.window.set_monitor_size(PointSize{1024.0f, 768.0f});
    // Above the upper zoom limit of 3, to show both the clamp and the write back to the window.
    fixture.window.set_zoom_factor(4.0f);
    const WindowCommands first = fixture.frame();
    ASSERT_TRUE(first.inner_size);
    EXPECT_NEAR(first.inner_size->width, 942.08f, 0.01f);
    EXPECT_NEAR(first.inner_size->height, 706.56f, 0.01f);
    // True already while the view drew, so the sizing step ran before it.
    EXPECT_TRUE(fixture.stub.sized_seen.back());
    EXPECT_FLOAT_EQ(fixture.stub.scales_seen.back(), 3.0f);  // clamped before drawing
    EXPECT_FLOAT_EQ(fixture.window.zoom_factor(), 3.0f);     // and set back the same frame
    EXPECT_EQ(fixture.stub.menus_seen.back(), 4u);
    // The clamped zoom counts as a changed setting and is saved in the same frame, with no action
    // involved.
    EXPECT_NE(fixture.harness.config_text().find("ui-scale = 3"), std::string::npos);

    // Were the size worked out again, this monitor would give about 589 × 442 and a command would
    // be sent.
    fixture.window.set_monitor_size(PointSize{640.0f, 480.0f});
    EXPECT_FALSE(fixture.frame().inner_size);  // never again

    // The pump ran before the view: the receive controls were pushed.
    EXPECT_EQ(fixture.app->audio_state.receive.mode, rx::ModeSelection::automatic());
}

TEST(AppUpdate, AMonitorAtTheCapSendsNoSize) {
    // The second monitor, about 1113 × 835, is the smallest whose 92 % reaches the cap on both
    // sides.
    for (const PointSize monitor :
         {PointSize{1920.0f, 1080.0f}, PointSize{1024.0f / 0.92f, 768.0f / 0.92f}}) {
        FrameFixture fixture;
        fixture.window.set_monitor_size(monitor);
        EXPECT_FALSE(fixture.frame().inner_size);
        // The step counts as done although nothing was sent; otherwise it would run again on every
        // frame.
        EXPECT_TRUE(fixture.app->window_sized);
    }
}

TEST(AppUpdate, ZoomActionsStepAndClampThroughTheKit) {
    FrameFixture fixture;
    // The window carries the zoom from frame to frame: each frame reads it, adds a step and writes
    // it back, so ten steps of 0.1 lead from 1.0 to 2.0.
    for (int step = 0; step < 10; ++step) {
        fixture.frame(AppAction{ZoomIn{}});
    }
    EXPECT_FLOAT_EQ(fixture.window.zoom_factor(), 2.0f);

    // Set on the window and not in the settings, because the frame overwrites the settings with
    // the window's factor before the action is applied.
    fixture.window.set_zoom_factor(1.25f);
    fixture.frame(AppAction{ZoomIn{}});
    // From between two steps the zoom lands on a whole tenth: 1.25 goes up to 1.4 and down to 1.2,
    // as 1.35 and 1.15 do when rounded to tenths.
    EXPECT_FLOAT_EQ(fixture.window.zoom_factor(), 1.4f);
    fixture.window.set_zoom_factor(1.25f);
    fixture.frame(AppAction{ZoomOut{}});
    EXPECT_FLOAT_EQ(fixture.window.zoom_factor(), 1.2f);

    // At either limit, 3.0 or 0.5, a further step outwards leaves the factor where it is.
    fixture.window.set_zoom_factor(3.0f);
    fixture.frame(AppAction{ZoomIn{}});
    EXPECT_FLOAT_EQ(fixture.window.zoom_factor(), 3.0f);
    fixture.window.set_zoom_factor(0.5f);
    fixture.frame(AppAction{ZoomOut{}});
    EXPECT_FLOAT_EQ(fixture.window.zoom_factor(), 0.5f);
}

TEST(AppUpdate, TheTitleFollowsTheAppTitleText) {
    FrameFixture fixture;
    // Differs from the localized text, so the first frame has a title to send.
    fixture.app->window_title = "Tessaron SSTV 0.4.2";  // the shell's window name
    EXPECT_EQ(fixture.frame().title, "Tessaron SSTV");
    // The sent title was remembered, so an unchanged text causes no second command.
    EXPECT_FALSE(fixture.frame().title);
    EXPECT_FALSE(
        fixture.frame(AppAction{SetLanguage{shell::Language::Japanese}}).title);  // same text in Japanese
    EXPECT_EQ(fixture.app->window_title, "Tessaron SSTV");
}

TEST(AppUpdate, QuitSendsCloseInThatFrameAndEveryLaterOne) {
    FrameFixture fixture;
    EXPECT_FALSE(fixture.frame().close);
    EXPECT_TRUE(fixture.frame(AppAction{Quit{}}).close);
    EXPECT_TRUE(fixture.frame().close);
    // A later action does not take the quit back.
    EXPECT_TRUE(fixture.frame(AppAction{ZoomIn{}}).close);
}

TEST(AppUpdate, AnOpenCaptureAsksForARepaintWithinHalfASecond) {
    FrameFixture fixture;
    fixture.frame();
    // The harness's start opened this capture; without it the delay below would prove nothing.
    ASSERT_TRUE(fixture.app->audio_state.capture);
    EXPECT_EQ(fixture.window.take_repaint_request(), LIVE_REPAINT);

    // Both the capture and the composing in flight feed the repaint choice, so both are cleared to
    // reach the idle state. The request of the first frame was already taken above and cannot be
    // mistaken for a new one.
    fixture.app->audio_state.capture.reset();
    fixture.app->compose.in_flight = false;
    fixture.frame();
    EXPECT_FALSE(fixture.window.take_repaint_request());  // idle: the shell only waits
}

}  // namespace
}  // namespace tessaron::app
