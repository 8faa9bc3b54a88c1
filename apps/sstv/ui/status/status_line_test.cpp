#include "ui/status/status_line.hpp"

#include "app/apply_action.hpp"
#include "app/testing/app_harness.hpp"
#include "app/transmit_controls.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

struct StatusLineTest : ::testing::Test {
    void SetUp() override { app = harness.start(); }

    testing::AppHarness harness;
    std::unique_ptr<App> app;
};

TEST_F(StatusLineTest, WithNoDevicesTheRightEndSaysSoAndTheLeftIsEmpty) {
    app->audio_state.receiver.reset();
    app->audio_state.capture.reset();
    app->audio_state.selected_output.reset();
    const StatusLine line = status_line(*app);
    EXPECT_TRUE(line.left.empty());
    EXPECT_EQ(line.right, (std::vector<std::string>{"No output device", "No input device"}));
}

TEST_F(StatusLineTest, TheOutputIsReadyUntilAToneOpensItsStream) {
    EXPECT_EQ(status_line(*app).right, (std::vector<std::string>{"Output ready", "48000 Hz / mono"}));
    start_tone(*app);
    ASSERT_TRUE(app->output.output_stream.has_value());
    EXPECT_EQ(status_line(*app).right, (std::vector<std::string>{"Output 48000 Hz", "48000 Hz / mono"}));
    stop_transmission(*app);
    EXPECT_EQ(status_line(*app).right.front(), "Output ready");
}

TEST_F(StatusLineTest, EverythingPresentShowsInItsFixedOrder) {
    rx::ReceiveSnapshot& receive = app->audio_state.snapshot;
    receive.lost_samples = 7;
    receive.error = rx::ReceiveError::capture_overrun();
    receive.call_signs = {"JA1ABC", "K1ABC"};
    app->audio_state.last_error = AppError::no_output_device();
    app->rig_error = AppError::state_unavailable("rig control");
    app->last_error = "the last transmission failed";
    app->notice() = Notice::worded("the band plan has a problem");
    app->config.error = "config.toml cannot be read";
    app->history_error = "Not a directory";
    app->info_notice = Notice::worded("a default file was written");
    const StatusLine line = status_line(*app);
    const std::vector<StatusItem> left = {
        {"Dropped 7 samples", true},
        {error_text(AppError::no_output_device()), true},
        {"reception could not be restarted after a capture overrun", true},
        {"rig control state is unavailable", true},
        {"the last transmission failed", true},
        {"the band plan has a problem", true},
        {"config.toml cannot be read", true},
        {"The received picture was not saved: Not a directory", true},
        {"a default file was written", false},
    };
    EXPECT_EQ(line.left, left);
    EXPECT_EQ(line.right, (std::vector<std::string>{"JA1ABC K1ABC", "Output ready", "48000 Hz / mono"}));
}

TEST_F(StatusLineTest, NoticesReadInTheLanguageChosenAfterThem) {
    apply_action(*app, AppAction{WriteDefaultBandPlan{}});
    app->notice() = Notice{"error-open-manual", {}, "No such file or directory"};
    const std::string path = (harness.paths.config_file.parent_path() / "bands.toml").string();
    EXPECT_EQ(status_line(*app).left,
              (std::vector<StatusItem>{
                  {"The manual could not be opened in a browser: No such file or directory", true},
                  {"Written to " + path, false}}));

    apply_action(*app, AppAction{SetLanguage{shell::Language::Japanese}});
    EXPECT_EQ(status_line(*app).left,
              (std::vector<StatusItem>{
                  {"マニュアルをブラウザーで開けませんでした: No such file or directory", true},
                  {path + " に書き出しました", false}}));
}

}  // namespace
}  // namespace tessaron::app
