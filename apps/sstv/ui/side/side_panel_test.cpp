/*
 * Draws the whole side panel without a real window, feeds it pointer positions and presses, and
 * applies the resulting actions to a real App after each frame. Items are found by the keys the
 * widgets note while drawing, so tests click where an item actually landed. The checks cover the
 * level bar, the receiver reset, the tab-dependent controls, button brightness, the transmit
 * mode's lock and the reason shown under a refused transmit button. Some tests also call the mode
 * functions directly, to show that the rule holds without the widgets.
 */
#include "ui/side/side_panel.hpp"

#include "app/apply_action.hpp"
#include "app/mode_choice.hpp"
#include "app/testing/app_harness.hpp"
#include "ui/side/mode_controls.hpp"
#include "ui/side/transmit_buttons.hpp"
#include "ui/testing/drawn_frame.hpp"
#include "ui/testing/headless_ui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

namespace tessaron::app {
namespace {

struct SidePanelTest : ::testing::Test {
    void SetUp() override { app = harness.start(); }

    // One frame of the panel, in a window from x = 800 to 1024. The actions are applied only after
    // the window has ended, so what they change is first seen in the next frame.
    void body() {
        ImGui::SetNextWindowPos(ImVec2(800.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(224.0f, 700.0f));
        ImGui::Begin("side", nullptr, ImGuiWindowFlags_NoDecoration);
        AppActions actions;
        show_side_panel(*app, ui.context(), actions);
        ImGui::End();
        apply_actions(*app, actions);
    }

    // The default pointer lies outside the panel, so a plain draw hovers nothing.
    void draw(ImVec2 pointer = {-1.0f, -1.0f}, bool pressed = false) {
        ui.frame([&] { body(); }, pointer, pressed);
    }

    void click(const ItemRect& item) {
        ui.click(item.center(), [&] { body(); });
    }

    // Draws twice because ImGui layout can depend on sizes measured in the previous frame. The key
    // must belong to an item that is drawn: the result of the search is dereferenced without a
    // check.
    ItemRect settled(std::string_view key) {
        draw();
        draw();
        return *ui.items().find(key);
    }

    // Destroyed in reverse order, so the interface goes first and the harness outlives the App it
    // started.
    testing::AppHarness harness;
    std::unique_ptr<App> app;
    testing::HeadlessUi ui;
};

TEST_F(SidePanelTest, TheLevelBarSetsTheVolumeWherePressedAndClampsADrag) {
    app->tab = Tab::Transmit;
    app->settings.volume = 1.0f;
    const ItemRect bar = settled("level-bar");
    // The kit floors pointer positions to whole points.
    const ImVec2 quarter(std::floor(bar.min.x + 0.25f * bar.width()), bar.center().y);
    // A frame with the button up comes first, so that the next one is a fresh press that starts on
    // the bar.
    draw(quarter);
    draw(quarter, true);
    EXPECT_FLOAT_EQ(app->settings.volume, (quarter.x - bar.min.x) / bar.width());
    // Flooring moves the pointer by less than a point, so the level stays close to a quarter.
    EXPECT_NEAR(app->settings.volume, 0.25f, 0.01f);
    // The button is still held, so the bar stays active with the pointer 50 points to its left,
    // and the level stops at 0 instead of going negative.
    draw(ImVec2(bar.min.x - 50.0f, bar.center().y), true);
    EXPECT_FLOAT_EQ(app->settings.volume, 0.0f);
    draw(ImVec2(bar.max.x + 50.0f, bar.center().y), true);
    EXPECT_FLOAT_EQ(app->settings.volume, 1.0f);
    // Releasing ends the drag; without it the next draw would not be a mere hover.
    draw(ImVec2(bar.max.x + 50.0f, bar.center().y), false);
    draw(quarter);  // hovering alone changes nothing
    EXPECT_FLOAT_EQ(app->settings.volume, 1.0f);
}

TEST_F(SidePanelTest, AClickOnTheReceiveStateResetsTheReceiver) {
    app->tab = Tab::Receive;
    // The reset flag belongs to a running receiver, so one must exist before its controls are
    // fetched.
    ASSERT_NE(testing::running_slot(*harness.probe), nullptr);
    const auto controls = harness.probe->current_controls();
    const ItemRect indicator = settled("rx-state");
    click(indicator);
    EXPECT_TRUE(controls->reset.load());
}

TEST_F(SidePanelTest, AutoVisCanOnlyBeToggledOnTheReceiveTab) {
    app->tab = Tab::Transmit;
    const bool auto_vis = app->settings.auto_vis;
    const ItemRect transmit_box = settled("label-auto-vis");
    EXPECT_TRUE(transmit_box.disabled);
    // The click lands on the box itself, so the unchanged setting is due to its being disabled.
    click(transmit_box);
    EXPECT_EQ(app->settings.auto_vis, auto_vis);

    app->tab = Tab::Receive;
    const ItemRect receive_box = settled("label-auto-vis");
    EXPECT_FALSE(receive_box.disabled);
    click(receive_box);
    EXPECT_EQ(app->settings.auto_vis, !auto_vis);
}

TEST_F(SidePanelTest, TheDspRowTogglesItsSwitches) {
    app->tab = Tab::Receive;
    const bool lms = app->settings.lms;
    const ItemRect button = settled("dsp-lms");
    click(button);
    EXPECT_EQ(app->settings.lms, !lms);
}

TEST_F(SidePanelTest, OnAndSelectedAreTheBrightestOfTheirSetsAndUnlikeDisabled) {
    app->tab = Tab::Receive;
    app->settings.afc = true;
    app->settings.lms = false;
    app->settings.rig.enabled = true;  // Disconnect is shown on, and Reconnect is disabled
    const ItemRect transmit_tab = settled("tab-transmit");
    draw(transmit_tab.center());  // the pointer rests on the tab that is not selected
    // Repeated because hovering is worked out from the layout of the frame before.
    draw(transmit_tab.center());
    const auto face = [&](std::string_view key) {
        return testing::lightness(testing::face_colour(*ui.items().find(key)));
    };
    const float on = face("dsp-afc");
    const float off = face("dsp-lms");
    const float disabled = face("radio-reconnect");
    // The margins demand more than an order: on must beat off by over 30 and disabled by over 60
    // in lightness, while off only has to stay above disabled.
    EXPECT_GT(on, off + 30.0f);
    EXPECT_GT(off, disabled);
    EXPECT_GT(on, disabled + 60.0f);  // at a glance
    // A switched-on connect button must look like a switched-on DSP switch, though different code
    // draws them.
    EXPECT_NEAR(face("radio-connect"), on, 1.0f);
    // The selected tab outshines the one under the pointer.
    EXPECT_GT(face("tab-receive"), face("tab-transmit") + 30.0f);
}

TEST_F(SidePanelTest, TheTransmitModeHoldsWhileAPictureOrToneGoesOut) {
    app->tab = Tab::Transmit;
    app->settings.tx_mode = sstv::SstvMode::Robot36;
    app->output.transmit_status.phase = TransmitPhase::Sounding;
    // Clicked, the list does not open, and no choice reaches the mode.
    click(settled("mode-combo"));
    // Gives a list that had wrongly opened a frame in which its rows would be noted.
    draw();
    EXPECT_FALSE(ui.items().find("mode-Martin 2"));
    // Goes past the widget: the function itself must refuse the change, not just the disabled
    // drop-down.
    set_transmit_mode(*app, sstv::SstvMode::Martin2);
    EXPECT_EQ(app->settings.tx_mode, sstv::SstvMode::Robot36);

    // The mode is locked from preparing until the written sound has finished playing, and free in
    // the idle, complete, stopped and failed phases.
    const std::pair<TransmitPhase, bool> phases[] = {
        {TransmitPhase::Idle, false},   {TransmitPhase::Preparing, true}, {TransmitPhase::Sounding, true},
        {TransmitPhase::Written, true}, {TransmitPhase::Complete, false}, {TransmitPhase::Stopped, false},
        {TransmitPhase::Failed, false},
    };
    for (const auto& [phase, locked] : phases) {
        // Adds the phase's number to a failure message, since every round runs the same checks.
        SCOPED_TRACE(static_cast<int>(phase));
        app->output.transmit_status.phase = phase;
        app->tab = Tab::Transmit;
        EXPECT_EQ(settled("mode-combo").disabled, locked);
        EXPECT_EQ(transmit_mode_locked(*app), locked);
        // The receive mode is no part of what is sent.
        app->tab = Tab::Receive;
        EXPECT_FALSE(settled("mode-combo").disabled);
    }
}

TEST_F(SidePanelTest, ANewTransmitModeAfterTheTransmissionClearsItsCompletion) {
    app->tab = Tab::Transmit;
    app->settings.tx_mode = sstv::SstvMode::Robot36;
    app->output.transmit_status.phase = TransmitPhase::Complete;
    // The same mode leaves the completion standing beside what was sent.
    set_transmit_mode(*app, sstv::SstvMode::Robot36);
    EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Complete);
    // A different mode takes effect and also moves the phase from Complete to Idle, so the old
    // completion does not appear to speak for the new choice.
    set_transmit_mode(*app, sstv::SstvMode::Martin2);
    EXPECT_EQ(app->settings.tx_mode, sstv::SstvMode::Martin2);
    EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Idle);
    // A stopped or failed one keeps its phase: its banner already speaks of the next picture.
    app->output.transmit_status.phase = TransmitPhase::Failed;
    set_transmit_mode(*app, sstv::SstvMode::Robot36);
    EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Failed);
}

TEST_F(SidePanelTest, TheReasonTxIsRefusedStandsUnderItWithoutHovering) {
    app->tab = Tab::Transmit;
    // Having no station call sign is the cause of the refusal that this test looks for.
    app->settings.callsign.clear();
    // A picture going out has no reason: Stop TX is always there to press.
    app->output.transmit_status.phase = TransmitPhase::Sounding;
    EXPECT_FALSE(settled("action-transmit").disabled);
    EXPECT_FALSE(ui.items().find("transmit-reason"));
    // Measured while no reason is shown, for comparison with the same position once there is one.
    const float radio_without_reason = settled("radio-connect").min.y;

    // With the picture finished the button would start a new transmission, so the empty call sign
    // now counts.
    app->output.transmit_status.phase = TransmitPhase::Complete;
    const ItemRect transmit = settled("action-transmit");
    ASSERT_TRUE(transmit.disabled);
    const auto reason = ui.items().find("transmit-reason");
    ASSERT_TRUE(reason);
    EXPECT_GE(reason->min.y, transmit.max.y);
    EXPECT_LE(reason->max.x, 800.0f + 224.0f);  // wrapped inside the panel
    // The same reason is also the button's hover text, so the two ways of showing it agree.
    EXPECT_EQ(transmit_button(*app).hover, app->localizer.text("error-no-station-call"));
    // The radio section below keeps its place whether a reason stands or not.
    EXPECT_FLOAT_EQ(settled("radio-connect").min.y, radio_without_reason);
}

}  // namespace
}  // namespace tessaron::app
