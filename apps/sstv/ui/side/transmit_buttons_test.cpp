#include "ui/side/transmit_buttons.hpp"

#include "app/apply_action.hpp"
#include "app/testing/app_harness.hpp"
#include "app/transmit_controls.hpp"
#include "app/transmit_presses.hpp"
#include "ui/testing/drawn_frame.hpp"
#include "ui/testing/headless_ui.hpp"
#include "ui/widgets/item_probe.hpp"
#include "view_model/test_pattern.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace tessaron::app {
namespace {

struct TransmitButtonsTest : ::testing::Test {
    void SetUp() override {
        app = harness.start();
        app->tab = Tab::Transmit;
        app->settings.callsign = "JA1ABC";
        app->settings.tx_mode = sstv::SstvMode::Robot36;
        app->compose.frame = std::make_shared<const sstv::RgbPicture>(test_pattern(sstv::SstvMode::Robot36));
    }

    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(224.0f, 200.0f));
        ImGui::Begin("side", nullptr, ImGuiWindowFlags_NoDecoration);
        AppActions actions;
        show_transmit_controls(*app, 40.0f, actions);
        ImGui::End();
        apply_actions(*app, actions);
    }

    // Draws twice, so that the rectangles are those of a settled layout.
    ItemRect settled(std::string_view key) {
        ui.frame([&] { draw(); });
        ui.frame([&] { draw(); });
        return *ui.items().find(key);
    }

    std::size_t streams_opened() const { return harness.host->state().streams.size(); }

    testing::AppHarness harness;
    std::unique_ptr<App> app;
    testing::HeadlessUi ui;
};

TEST_F(TransmitButtonsTest, EachBlockerDisablesTxAndIsItsHoverText) {
    struct Case {
        const char* name;
        std::function<void(App&)> block;
        std::string hover;
    };
    const Case cases[] = {
        {"no frame", [](App& a) { a.compose.frame.reset(); }, "No transmit image has been composed yet"},
        {"no output", [](App& a) { a.audio_state.selected_output.reset(); }, "Select an output device first"},
        {"bad call sign", [](App& a) { a.settings.callsign = "ja1abc"; }, "Invalid station callsign: "},
        {"rig not ready",
         [](App& a) {
             a.settings.rig.enabled = true;
             a.rig_error = AppError::state_unavailable("rig control");
         },
         "Rig control is not ready: rig control state is unavailable"},
    };
    const TransmitButton ready = transmit_button(*app);
    EXPECT_EQ(ready, (TransmitButton{"TX", true, false, std::nullopt}));
    EXPECT_FALSE(settled("action-transmit").disabled);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::AppHarness other;
        std::unique_ptr<App> saved = std::exchange(app, other.start());
        app->tab = Tab::Transmit;
        app->settings.callsign = "JA1ABC";
        app->compose.frame = saved->compose.frame;
        c.block(*app);
        const TransmitButton button = transmit_button(*app);
        EXPECT_EQ(button.caption, "TX");
        EXPECT_FALSE(button.enabled);
        ASSERT_TRUE(button.hover.has_value());
        EXPECT_TRUE(button.hover->starts_with(c.hover)) << *button.hover;
        EXPECT_TRUE(settled("action-transmit").disabled);
        app = std::move(saved);
    }
}

TEST_F(TransmitButtonsTest, AToneBlocksTxAndCanBeStopped) {
    EXPECT_EQ(tone_button(*app), (TransmitButton{"1750", true, false, "Send a 1750 Hz tone"}));
    start_tone(*app);
    ASSERT_TRUE(app->tone_deadline.has_value());
    EXPECT_EQ(transmit_button(*app), (TransmitButton{"TX", false, false, "A tone is being sent"}));
    EXPECT_EQ(tone_button(*app), (TransmitButton{"1750", true, true, "Send a 1750 Hz tone"}));
    EXPECT_TRUE(settled("action-transmit").disabled);

    ui.click(settled("action-tone").center(), [&] { draw(); });
    EXPECT_FALSE(app->tone_deadline.has_value());
    EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Stopped);
    EXPECT_FALSE(app->output.output_stream.has_value());
}

TEST_F(TransmitButtonsTest, TheRunningToneIsLitAndUnlikeADisabledOne) {
    const auto face = [&] { return testing::lightness(testing::face_colour(settled("action-tone"))); };
    const float idle = face();
    start_tone(*app);
    const float running = face();
    stop_transmission(*app);
    app->audio_state.selected_output.reset();
    const float disabled = face();
    EXPECT_GT(running, idle + 30.0f);
    EXPECT_GT(running, disabled + 60.0f);
}

TEST_F(TransmitButtonsTest, TheToneNeedsAnOutputAndNoPicture) {
    app->audio_state.selected_output.reset();
    EXPECT_EQ(tone_button(*app), (TransmitButton{"1750", false, false, "Select an output device first"}));
    EXPECT_TRUE(settled("action-tone").disabled);
}

TEST_F(TransmitButtonsTest, AClickOnTxStartsOneTransmissionThatTheNextClickStops) {
    const std::size_t before = streams_opened();
    const ItemRect transmit = settled("action-transmit");
    ui.click(transmit.center(), [&] { draw(); });
    EXPECT_EQ(streams_opened(), before + 1);
    ASSERT_TRUE(app->transmitter.has_value());
    EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Preparing);
    EXPECT_EQ(transmit_button(*app), (TransmitButton{"Stop TX", true, false, std::nullopt}));
    EXPECT_EQ(tone_button(*app), (TransmitButton{"1750", false, false, "A picture is being sent"}));
    // More frames with the pointer resting on the button start nothing more.
    ui.frame([&] { draw(); }, transmit.center());
    EXPECT_EQ(streams_opened(), before + 1);

    ui.click(transmit.center(), [&] { draw(); });
    EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Stopped);
    EXPECT_FALSE(app->transmitter.has_value());
    EXPECT_EQ(streams_opened(), before + 1);
}

TEST_F(TransmitButtonsTest, APressWithoutAFrameIsRefusedWithTheReason) {
    app->compose.frame.reset();
    const std::size_t before = streams_opened();
    press_transmit(*app);
    EXPECT_EQ(app->last_error, "No transmit image has been composed yet");
    EXPECT_EQ(streams_opened(), before);
    EXPECT_FALSE(app->transmitter.has_value());
    EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Idle);
}

}  // namespace
}  // namespace tessaron::app
