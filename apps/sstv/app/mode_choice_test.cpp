#include "app/mode_choice.hpp"

#include "app/app.hpp"
#include "app/testing/app_harness.hpp"
#include "sstv_template/library/library_entry.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

struct ModeChoiceTest : ::testing::Test {
    void SetUp() override {
        app = harness.start();
        app->compose.frame = std::make_shared<const sstv::RgbPicture>(sstv::RgbPicture::black(320, 256));
    }

    testing::AppHarness harness;
    std::unique_ptr<App> app;
};

TEST_F(ModeChoiceTest, ATransmitModeChangeClearsTheFrameAndAsksForAComposition) {
    app->settings.tx_mode = sstv::SstvMode::Scottie2;
    app->tx_preview.uploaded = true;
    // Something to compose from, so that the request goes out.
    app->library.template_list = {tmpl::library_entry(harness.paths.templates_dir / "plain.kdl", "")};
    app->library.stock_list = {tmpl::library_entry(harness.paths.stocks_dir / "sky.png", "320×256")};
    app->library.template_selection = 0;
    app->library.stock_selection = 0;
    const std::uint64_t generation = app->compose.generation;
    set_transmit_mode(*app, sstv::SstvMode::Robot36);
    EXPECT_EQ(app->settings.tx_mode, sstv::SstvMode::Robot36);
    EXPECT_EQ(app->compose.frame, nullptr);
    EXPECT_GT(app->compose.generation, generation);
    EXPECT_TRUE(app->compose.in_flight);
    EXPECT_EQ(app->tx_preview.width, 320u);
    EXPECT_EQ(app->tx_preview.height, 240u);
    EXPECT_FALSE(app->tx_preview.uploaded);
    EXPECT_FALSE(app->tx_preview.texture.has_value());
}

TEST_F(ModeChoiceTest, TheCurrentModeChangesNothing) {
    const std::uint64_t generation = app->compose.generation;
    app->tx_preview.uploaded = true;
    set_transmit_mode(*app, app->settings.tx_mode);
    EXPECT_NE(app->compose.frame, nullptr);
    EXPECT_EQ(app->compose.generation, generation);
    EXPECT_TRUE(app->tx_preview.uploaded);
}

TEST_F(ModeChoiceTest, AReceiveModeChangeBlanksTheReceivePreviewOnly) {
    const std::uint64_t generation = app->compose.generation;
    set_receive_mode(*app, sstv::SstvMode::Martin1);
    EXPECT_EQ(app->settings.rx_mode, sstv::SstvMode::Martin1);
    EXPECT_EQ(app->rx_preview.width, 320u);
    EXPECT_EQ(app->rx_preview.height, 256u);
    EXPECT_EQ(app->rx_preview.image->pixels.front(), 0xFF000000u);  // opaque black
    EXPECT_NE(app->compose.frame, nullptr);
    EXPECT_EQ(app->compose.generation, generation);
}

TEST_F(ModeChoiceTest, SlantReachesTheReceiversFlagAtOnce) {
    const auto controls = testing::running_slot(*harness.probe) ? harness.probe->current_controls() : nullptr;
    ASSERT_NE(controls, nullptr);
    const bool before = app->settings.slant;
    toggle_dsp_switch(*app, DspSwitch::Slant);
    EXPECT_EQ(app->settings.slant, !before);
    EXPECT_EQ(app->audio_state.receive.slant, !before);
    EXPECT_EQ(controls->slant.load(), !before);

    // With no receiver only the App's copies change; the next receiver starts with them.
    app->audio_state.receiver.reset();
    toggle_dsp_switch(*app, DspSwitch::Slant);
    EXPECT_EQ(app->settings.slant, before);
    EXPECT_EQ(app->audio_state.receive.slant, before);
}

TEST_F(ModeChoiceTest, AfcAndLmsOnlyFlipTheirFlags) {
    const bool afc = app->settings.afc;
    const bool lms = app->settings.lms;
    const bool slant = app->settings.slant;
    toggle_dsp_switch(*app, DspSwitch::Afc);
    toggle_dsp_switch(*app, DspSwitch::Lms);
    EXPECT_EQ(app->settings.afc, !afc);
    EXPECT_EQ(app->settings.lms, !lms);
    EXPECT_EQ(app->settings.slant, slant);
}

}  // namespace
}  // namespace tessaron::app
