/*
 * Checks the FSK ID choice over a table, then presses TX and the tone on an App started by the
 * harness with a fake audio host. The App tests look at what a press leaves behind: `last_error`,
 * the transmitter, the tone deadline and the phase. Playback begins in pump_workers, so the test
 * that waits for it has to call the pump itself.
 */
#include "app/transmit_controls.hpp"

#include "app/app.hpp"
#include "app/pump_workers.hpp"
#include "app/testing/app_harness.hpp"
#include "view_model/test_pattern.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

TEST(TransmitFskid, TheExtensionComesFromTheQsoNumberInContestMode) {
    struct Case {
        bool send;
        bool contest;
        std::string_view callsign;
        std::string_view number;
        std::optional<std::string_view> call;
        std::optional<std::string_view> extension;
    };
    // An empty `call` expects no choice at all; an empty `extension` expects the call sign alone.
    // The number is upper-cased but the call sign is not, so "5nn 001" passes while "ja1abc"
    // yields no ID. In "001\xC3\xA9" the two bytes of one accented letter are above 0x5F and
    // reject the whole extension.
    const Case cases[] = {
        {false, true, "JA1ABC", "001", std::nullopt, std::nullopt},
        {true, false, " JA1ABC ", "001", "JA1ABC", std::nullopt},
        {true, true, "JA1ABC", "001", "JA1ABC", "001"},
        {true, true, "JA1ABC", "5nn 001", "JA1ABC", "5NN001"},
        {true, true, "JA1ABC", "123-456-789", "JA1ABC", std::nullopt},  // 9 bytes left
        {true, true, "JA1ABC", "12345678", "JA1ABC", "12345678"},
        {true, true, "JA1ABC", "0{1", "JA1ABC", std::nullopt},
        {true, true, "JA1ABC", "001\xC3\xA9", "JA1ABC", std::nullopt},
        {true, true, "JA1ABC", "", "JA1ABC", std::nullopt},
        {true, true, "ja1abc", "001", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.callsign) + " / " + std::string(c.number));
        const auto choice = transmit_fskid(c.send, c.contest, c.callsign, c.number);
        // ASSERT rather than EXPECT, since the checks below dereference both sides.
        ASSERT_EQ(choice.has_value(), c.call.has_value());
        if (!choice) {
            continue;
        }
        EXPECT_EQ(choice->call.text(), *c.call);
        ASSERT_EQ(choice->extension.has_value(), c.extension.has_value());
        if (choice->extension) {
            EXPECT_EQ(choice->extension->text(), *c.extension);
        }
    }
}

// Fills in what transmit_blocker asks for beyond the harness: a valid call sign and a frame in the
// mode to be sent. The output device is already selected after harness.start(), so a test removes
// the one thing it wants refused.
struct TransmitControlsTest : ::testing::Test {
    void SetUp() override {
        app = harness.start();
        app->settings.callsign = "JA1ABC";
        app->settings.tx_mode = sstv::SstvMode::Robot36;
        app->compose.frame = std::make_shared<const sstv::RgbPicture>(test_pattern(sstv::SstvMode::Robot36));
    }

    // Declared before `app`, so the App is destroyed first, while the harness it came from still
    // exists.
    testing::AppHarness harness;
    std::unique_ptr<App> app;
};

TEST_F(TransmitControlsTest, ARefusedPressOnlyShowsTheReason) {
    app->compose.frame.reset();
    start_transmission(*app);
    EXPECT_EQ(app->last_error, "No transmit image has been composed yet");
    EXPECT_FALSE(app->transmitter);
    // The blocker is asked before open_stream, so a refused press adds no playback stream.
    EXPECT_EQ(harness.host->state().streams.size(), 1u);  // the capture stream only

    app->compose.frame = std::make_shared<const sstv::RgbPicture>(test_pattern(sstv::SstvMode::Robot36));
    app->audio_state.selected_output.reset();
    start_tone(*app);
    EXPECT_EQ(app->last_error, "Select an output device first");
    // start_tone returned before setting the deadline, so the refused tone does not count as
    // running.
    EXPECT_FALSE(app->tone_deadline);
}

TEST_F(TransmitControlsTest, APressStartsThePictureWorkerAndThePumpStartsPlayback) {
    start_transmission(*app);
    ASSERT_TRUE(app->transmitter);
    EXPECT_TRUE(picture_being_sent(*app));
    EXPECT_FALSE(tone_running(*app));
    // No pump has run yet.
    EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Preparing);
    // Nothing plays the fake stream, so the worker fills the ring and sounds.
    ASSERT_TRUE(testing::eventually([&] {
        // The pump is called on each try, since waiting alone would not start playback.
        pump_workers(*app);
        return app->output.playback_started;
    }));
    EXPECT_EQ(tone_blocker(*app), "A picture is being sent");
    stop_transmission(*app);
    EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Stopped);
    EXPECT_FALSE(app->transmitter);
}

TEST_F(TransmitControlsTest, WhileAToneRunsTransmitIsBlocked) {
    start_tone(*app);
    ASSERT_TRUE(tone_running(*app));
    EXPECT_FALSE(picture_being_sent(*app));
    // Refused before a stream or handle is made, so the tone's own transmitter stays in place.
    start_transmission(*app);
    EXPECT_EQ(app->last_error, "A tone is being sent");
    // No reason is given while the tone itself runs; tone_blocker looks for a picture, not a tone.
    EXPECT_FALSE(tone_blocker(*app));
    stop_transmission(*app);
    EXPECT_FALSE(tone_running(*app));
}

}  // namespace
}  // namespace tessaron::app
