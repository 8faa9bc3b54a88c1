#include "ui/dialogs/dialogs.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include <mutex>

#include "app/app.hpp"
#include "app/dialog_edits.hpp"
#include "app/lost_stream.hpp"
#include "app/pump_workers.hpp"
#include "app/testing/library_files.hpp"
#include "ui/dialogs/device_lost_dialog.hpp"
#include "ui/testing/app_window.hpp"

namespace tessaron::app {
namespace {

struct DialogsTest : ::testing::Test {
    void SetUp() override {
        testing::write_library_files(harness, {"card.kdl"}, {"sky.png"});
        app = harness.start();
        window.emplace(*app, show_dialogs);
    }

    testing::AppHarness harness;
    std::unique_ptr<App> app;
    std::optional<testing::AppWindow> window;
};

TEST_F(DialogsTest, RetryClosesTheDeviceLostDialogOnlyWhenCaptureIsOpenAgain) {
    // As the pump leaves it after a lost capture device.
    AudioState& audio = app->audio_state;
    audio.receiver.reset();
    audio.capture.reset();
    audio.capture_lost = true;
    app->device_lost = audio::DeviceLost{"Microphone", "unplugged", audio::DeviceLostKind::Disconnected};
    auto& devices = harness.host->state().devices;
    const auto microphone = devices.front();
    devices.erase(devices.begin());
    window->frames();

    ASSERT_TRUE(window->click("device-lost-retry"));
    EXPECT_TRUE(app->device_lost);
    EXPECT_FALSE(audio.selected_input);
    EXPECT_FALSE(audio.capture);

    // Back again, but no longer selected: a second Retry only refreshes the lists.
    devices.insert(devices.begin(), microphone);
    ASSERT_TRUE(window->click("device-lost-retry"));
    EXPECT_TRUE(app->device_lost);
    EXPECT_FALSE(audio.capture);
    ASSERT_TRUE(window->click("device-lost-dismiss"));
    EXPECT_FALSE(app->device_lost);
    window->frames();
    EXPECT_FALSE(window->item("device-lost-retry") && app->device_lost);

    // Lost while still listed: Retry opens capture on it and closes the dialog.
    app->device_lost = audio::DeviceLost{"Microphone", "stream ended", audio::DeviceLostKind::Backend};
    audio.capture_lost = true;
    audio.selected_input = audio.inputs.front();
    window->frames();
    ASSERT_TRUE(window->click("device-lost-retry"));
    EXPECT_TRUE(audio.capture);
    EXPECT_TRUE(audio.receiver);
    EXPECT_FALSE(app->device_lost);
    // Closed in the kit too, so that no modal is left holding the window's input.
    window->frames();
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
}

TEST_F(DialogsTest, RetryFindsAnUnpluggedSoundCardAgainOncePluggedBackIn) {
    // Gone from the lists by the time the pump takes the loss, so no longer selected.
    AudioState& audio = app->audio_state;
    auto& devices = harness.host->state().devices;
    const auto plugged = devices;
    devices.clear();
    harness.probe->capture->report({audio::host::StreamFaultKind::DeviceNotAvailable, "unplugged"});
    pump_workers(*app);
    ASSERT_TRUE(app->device_lost);
    EXPECT_FALSE(audio.selected_input);
    EXPECT_FALSE(audio.selected_output);

    ASSERT_TRUE(window->click("device-lost-retry"));
    EXPECT_TRUE(app->device_lost);
    EXPECT_FALSE(audio.capture);

    devices = plugged;
    ASSERT_TRUE(window->click("device-lost-retry"));
    EXPECT_FALSE(app->device_lost);
    ASSERT_TRUE(audio.selected_input);
    EXPECT_EQ(audio.selected_input->label, "Microphone");
    ASSERT_TRUE(audio.selected_output);
    EXPECT_EQ(audio.selected_output->label, "Speakers");
    EXPECT_TRUE(audio.capture);
    EXPECT_TRUE(audio.receiver);
}

TEST_F(DialogsTest, RetryAfterALostOutputReopensItAndLeavesReceptionAlone) {
    // As a transmission leaves it when its sink is unplugged: gone from the lists, so no longer
    // selected, while capture from another device runs on.
    AudioState& audio = app->audio_state;
    auto& devices = harness.host->state().devices;
    const auto speakers = devices.back();
    devices.pop_back();
    report_lost_stream(*app, LostStream::Output,
                       {"Speakers", "unplugged", audio::DeviceLostKind::Disconnected});
    EXPECT_FALSE(audio.selected_output);
    const auto receptions = [&] {
        std::lock_guard guard(harness.probe->mutex);
        return harness.probe->started;
    };
    // The reception the App started may not have run yet; counted before it does, it would
    // look like one the Retry started.
    ASSERT_TRUE(testing::running_slot(*harness.probe));
    const int started = receptions();
    window->frames();
    EXPECT_TRUE(window->item("device-lost-sending-stopped"));
    EXPECT_FALSE(window->item("device-lost-reception-stopped"));

    ASSERT_TRUE(window->click("device-lost-retry"));
    EXPECT_TRUE(app->device_lost);
    EXPECT_FALSE(audio.selected_output);

    // Back again: Retry finds it, a stream opens on it (and is dropped unstarted) and the dialog
    // closes with the loss's text gone from the status bar; capture was never touched.
    devices.push_back(speakers);
    app->last_error = "playback stopped: Speakers: unplugged";
    const std::size_t streams = harness.host->state().streams.size();
    ASSERT_TRUE(window->click("device-lost-retry"));
    EXPECT_FALSE(app->device_lost);
    ASSERT_TRUE(audio.selected_output);
    EXPECT_EQ(audio.selected_output->label, "Speakers");
    ASSERT_EQ(harness.host->state().streams.size(), streams + 1);
    const auto& probed = harness.host->state().streams.back();
    EXPECT_EQ(probed->device_id, "sink");
    EXPECT_TRUE(probed->dropped);
    EXPECT_FALSE(probed->playing);
    EXPECT_FALSE(app->last_error);
    EXPECT_EQ(receptions(), started);
    EXPECT_TRUE(audio.capture);
}

TEST_F(DialogsTest, ACardLostWithBothStreamsNamesTheOutputAndRetryReopensBoth) {
    AudioState& audio = app->audio_state;
    auto& devices = harness.host->state().devices;
    const auto plugged = devices;
    devices.clear();
    report_lost_stream(*app, LostStream::Output,
                       {"Speakers", "unplugged", audio::DeviceLostKind::Disconnected});
    harness.probe->capture->report({audio::host::StreamFaultKind::DeviceNotAvailable, "unplugged"});
    pump_workers(*app);
    ASSERT_TRUE(app->device_lost);
    EXPECT_EQ(app->device_lost->label, "Speakers");
    EXPECT_TRUE(audio.capture_lost);
    EXPECT_TRUE(audio.output_lost);
    window->frames();
    EXPECT_TRUE(window->item("device-lost-reception-stopped"));
    EXPECT_TRUE(window->item("device-lost-sending-stopped"));

    devices = plugged;
    ASSERT_TRUE(window->click("device-lost-retry"));
    EXPECT_FALSE(app->device_lost);
    EXPECT_TRUE(audio.capture);
    ASSERT_TRUE(audio.selected_input);
    EXPECT_EQ(audio.selected_input->label, "Microphone");
    ASSERT_TRUE(audio.selected_output);
    EXPECT_EQ(audio.selected_output->label, "Speakers");
}

TEST_F(DialogsTest, TheDeviceLostTextFollowsTheKind) {
    const shell::Localizer& texts = app->localizer;
    EXPECT_EQ(device_lost_text(texts, {"Mic", "x", audio::DeviceLostKind::Disconnected}),
              "Mic is no longer available. It may have been unplugged or switched off.");
    EXPECT_EQ(device_lost_text(texts, {"Mic", "x", audio::DeviceLostKind::Invalidated}),
              "The stream on Mic has to be started again.");
    EXPECT_EQ(device_lost_text(texts, {"Mic", "server gone", audio::DeviceLostKind::Backend}),
              "Mic stopped: server gone");
}

TEST_F(DialogsTest, LeavingAStationFieldTidiesAtOnceAndEscapeTidiesAndCloses) {
    app->settings.qth = " Tokyo ";
    app->station_dialog_open = true;
    window->frames();
    ASSERT_TRUE(window->click("##station-callsign"));
    window->type("ja1abc ");
    const std::uint64_t generation = app->compose.generation;
    ASSERT_TRUE(window->click("##station-qth"));
    EXPECT_EQ(app->settings.callsign, "JA1ABC");
    EXPECT_EQ(app->compose.generation, generation + 1);
    EXPECT_TRUE(app->station_dialog_open);

    // Escape while the field still has the keyboard: the dialog closes and tidies what it holds.
    window->frame({-1.0f, -1.0f}, false, true);
    window->frame();
    EXPECT_EQ(app->settings.qth, "Tokyo");
    EXPECT_FALSE(app->station_dialog_open);
}

TEST_F(DialogsTest, EscapeKeepsWhatIsBeingTyped) {
    // The last keys arrive in the very frame of the Escape, as a quick typist's may.
    const auto type_then_escape = [&](std::string_view text, std::string_view last) {
        window->type(text);
        ImGui::GetIO().AddInputCharactersUTF8(std::string(last).c_str());
        window->frame({-1.0f, -1.0f}, false, true);
        window->frame();
    };
    app->settings.grid = "jn";
    app->station_dialog_open = true;
    window->frames();
    ASSERT_TRUE(window->click("##station-grid"));
    type_then_escape("pm9", "5");
    EXPECT_FALSE(app->station_dialog_open);
    EXPECT_EQ(app->settings.grid, "jnpm95");

    app->variable_rows.clear();
    app->variables_dialog_open = true;
    window->frames();
    ASSERT_TRUE(window->click("custom-add"));
    ASSERT_TRUE(window->click("variable-name-0"));
    window->type("op");
    ASSERT_TRUE(window->click("variable-value-0"));
    type_then_escape("Tar", "o");
    EXPECT_FALSE(app->variables_dialog_open);
    EXPECT_EQ(app->settings.variables, (VariableMap{{"op", "Taro"}}));
}

TEST_F(DialogsTest, RemovingAVariableRowAppliesBeforeTheDialogCloses) {
    app->settings.variables = {{"rig", "IC-7300"}, {"ant", "dipole"}};
    app->variable_rows = {{"rig", "IC-7300"}, {"ant", "dipole"}};
    app->variables_dialog_open = true;
    window->frames();
    const std::uint64_t generation = app->compose.generation;
    ASSERT_TRUE(window->click("variable-delete-0"));
    EXPECT_EQ(app->settings.variables, (VariableMap{{"ant", "dipole"}}));
    EXPECT_EQ(app->compose.generation, generation + 1);
    EXPECT_TRUE(app->variables_dialog_open);
    ASSERT_TRUE(window->click("custom-add"));  // an empty row alone changes nothing
    EXPECT_EQ(app->variable_rows.size(), 2u);
    EXPECT_EQ(app->compose.generation, generation + 1);
    ASSERT_TRUE(window->click("variables-close"));
    EXPECT_FALSE(app->variables_dialog_open);
    EXPECT_EQ(app->settings.variables, (VariableMap{{"ant", "dipole"}}));
}

}  // namespace
}  // namespace tessaron::app
