#include "app/pump_workers.hpp"

#include "app/app.hpp"
#include "app/apply_action.hpp"
#include "app/testing/app_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace tessaron::app {
namespace {

using rx::ReceivedPicture;
using rx::ReceiveSnapshot;
using rx::ReceiveState;
using rx::ReceiveStatusSlot;
using rx::RgbaImage;

using testing::AppHarness;

ReceiveSnapshot snapshot_with(std::vector<std::string> call_signs, std::vector<std::string> numbers = {}) {
    ReceiveSnapshot snapshot;
    snapshot.call_signs = std::move(call_signs);
    snapshot.extensions = std::move(numbers);
    return snapshot;
}

struct PumpTest : ::testing::Test {
    void SetUp() override {
        app = harness.start();
        slot = testing::running_slot(*harness.probe);
        ASSERT_TRUE(slot);
    }

    void publish(ReceiveSnapshot snapshot) { rx::publish_snapshot(*slot, std::move(snapshot)); }

    AppHarness harness;
    std::unique_ptr<App> app;
    std::shared_ptr<ReceiveStatusSlot> slot;
};

TEST_F(PumpTest, ALostCaptureDeviceStopsReceptionAndOpensTheDialog) {
    const std::uint64_t generation = app->audio_state.capture_generation;
    harness.probe->capture->report({audio::host::StreamFaultKind::DeviceNotAvailable, "unplugged"});
    ::testing::internal::CaptureStderr();
    pump_workers(*app);
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_NE(log.find("capture stopped: Microphone: unplugged"), std::string::npos) << log;
    ASSERT_TRUE(app->device_lost);
    EXPECT_EQ(app->device_lost->label, "Microphone");
    EXPECT_FALSE(app->audio_state.receiver);
    EXPECT_FALSE(app->audio_state.capture);
    EXPECT_EQ(app->audio_state.capture_generation, generation + 1);
    EXPECT_EQ(app->audio_state.snapshot, rx::empty_receive_snapshot());
    std::lock_guard guard(harness.probe->mutex);
    EXPECT_EQ(harness.probe->ended, 1);
}

TEST_F(PumpTest, FskIdCopiesFollowTheNewestAndSurviveARestartWithASameLengthList) {
    publish(snapshot_with({"JA1AAA"}, {"001"}));
    pump_workers(*app);
    EXPECT_EQ(app->contact_callsign, "JA1AAA");
    EXPECT_EQ(app->report_received, "595001");

    publish(snapshot_with({"JA1AAA", " JA1BBB "}, {"001"}));
    pump_workers(*app);
    EXPECT_EQ(app->contact_callsign, "JA1BBB");
    EXPECT_EQ(app->report_received, "595001");

    // A restarted reception counts from zero, so a first call sign in a list of the old length counts.
    const audio::AudioDevice microphone = *app->audio_state.selected_input;
    start_reception(app->audio_state, microphone);
    slot = testing::running_slot(*harness.probe, 2);
    ASSERT_TRUE(slot);
    publish(snapshot_with({"JA2CCC", "JA2DDD"}));
    pump_workers(*app);
    EXPECT_EQ(app->contact_callsign, "JA2DDD");

    // A blank call sign is ignored.
    publish(snapshot_with({"JA2CCC", "JA2DDD", "  "}));
    pump_workers(*app);
    EXPECT_EQ(app->contact_callsign, "JA2DDD");
}

TEST_F(PumpTest, AutoVisWritesTheAutomaticModeThenFollowsTheDetectedMode) {
    auto controls = harness.probe->current_controls();
    ASSERT_TRUE(app->settings.auto_vis);
    pump_workers(*app);
    EXPECT_EQ(controls->mode.load().byte(), 44);

    ReceiveSnapshot detected;
    detected.mode = static_cast<std::uint8_t>(sstv::SstvMode::Martin1);
    publish(detected);
    pump_workers(*app);
    EXPECT_EQ(app->settings.rx_mode, sstv::SstvMode::Martin1);
    EXPECT_EQ(app->rx_preview.width, 320u);
    EXPECT_EQ(app->rx_preview.height, 256u);
    EXPECT_EQ(app->rx_preview.image->pixels.front(), 0xFF000000u);

    app->settings.auto_vis = false;
    app->settings.vis_strict = true;
    pump_workers(*app);
    EXPECT_EQ(controls->mode.load().fixed_mode(), sstv::SstvMode::Martin1);
    EXPECT_TRUE(controls->vis_strict.load());
}

TEST_F(PumpTest, ARasterFillsTheReceivePreviewAndAFinishedPictureIsOfferedAndSaved) {
    ReceiveSnapshot snapshot;
    snapshot.state = ReceiveState::receiving(1, 2);
    snapshot.raster = RgbaImage{{1, 2, 3, 255, 4, 5, 6, 255}, 2, 1};
    ReceivedPicture picture{RgbaImage{std::vector<std::uint8_t>(4 * 4, 200), 2, 2},
                            "2026-01-02T03:04:05+00:00",
                            {"JA1AAA"},
                            sstv::SstvMode::Robot36};
    snapshot.picture = picture;
    publish(snapshot);
    pump_workers(*app);

    EXPECT_FALSE(app->audio_state.snapshot.raster);
    EXPECT_FALSE(app->audio_state.snapshot.picture);
    EXPECT_EQ(app->rx_preview.width, 2u);
    EXPECT_EQ(app->rx_preview.image->pixels, (std::vector<std::uint32_t>{0xFF030201u, 0xFF060504u}));
    EXPECT_EQ(app->received_picture->width, 2u);
    EXPECT_EQ(app->received_picture->pixels.front(), (sstv::Rgb{200, 200, 200}));
    EXPECT_EQ(*harness.activities, (std::vector<Activity>{Activity::Receiving}));
    join_history_writers(app->history_writers);
    EXPECT_EQ(testing::ScratchFolder::entries_of(harness.paths.received_dir).size(), 1u);
}

TEST_F(PumpTest, APictureOfTheWrongPixelCountIsNotOfferedButStillGoesToTheHistory) {
    const auto before = app->received_picture;
    ReceiveSnapshot snapshot;
    snapshot.picture = ReceivedPicture{
        RgbaImage{std::vector<std::uint8_t>(4 * 3, 9), 2, 2}, "2026-01-02T03:04:05+00:00", {}, {}};
    publish(snapshot);
    ::testing::internal::CaptureStderr();
    pump_workers(*app);
    EXPECT_EQ(app->received_picture, before);
    // It still goes to a history writer, which refuses it and says so.
    join_history_writers(app->history_writers);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("failed to save receive history"), std::string::npos) << log;
}

TEST_F(PumpTest, AFailedHistorySaveIsHeldUntilAPictureIsSaved) {
    // Two pictures, so the second is not taken as a re-delivery of the first.
    const auto deliver_and_finish = [&](std::string timestamp) {
        ReceiveSnapshot snapshot;
        snapshot.picture =
            ReceivedPicture{RgbaImage{std::vector<std::uint8_t>(4, 9), 1, 1}, std::move(timestamp), {}, {}};
        publish(snapshot);
        pump_workers(*app);
        ASSERT_TRUE(testing::eventually(
            [&] { return std::ranges::all_of(app->history_writers, &HistoryWriter::finished); }));
        pump_workers(*app);
        EXPECT_TRUE(app->history_writers.empty());
    };
    // A file in the folder's place fails the save as a full or read-only disk would.
    std::filesystem::remove_all(harness.paths.received_dir);
    testing::write_file(harness.paths.received_dir, "");
    ::testing::internal::CaptureStderr();
    deliver_and_finish("2026-01-02T03:04:05+00:00");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->history_error, "Not a directory");

    std::filesystem::remove(harness.paths.received_dir);
    deliver_and_finish("2026-01-02T03:06:00+00:00");
    EXPECT_FALSE(app->history_error.has_value());
}

TEST_F(PumpTest, WithAutoHistoryOffNothingIsWritten) {
    app->settings.auto_history = false;
    ReceiveSnapshot snapshot;
    snapshot.picture = ReceivedPicture{
        RgbaImage{std::vector<std::uint8_t>(4, 9), 1, 1}, "2026-01-02T03:04:05+00:00", {}, {}};
    publish(snapshot);
    pump_workers(*app);
    EXPECT_EQ(app->received_picture->width, 1u);
    EXPECT_TRUE(app->history_writers.empty());
}

ReceivedPicture grey_picture(std::string timestamp, std::vector<std::string> fsk_ids = {}) {
    return ReceivedPicture{RgbaImage{std::vector<std::uint8_t>(4 * 4, 200), 2, 2}, std::move(timestamp),
                           std::move(fsk_ids), sstv::SstvMode::Robot36};
}

ReceiveSnapshot snapshot_with_picture(ReceivedPicture picture) {
    ReceiveSnapshot snapshot;
    snapshot.picture = std::move(picture);
    return snapshot;
}

// A reset, a hold (every TX press) or the next picture hands the kept picture out once more: the App
// takes it as the picture it already has, with the call signs heard since.
TEST_F(PumpTest, ARedeliveryOfTheLastPictureOnlyUpdatesItsCallSigns) {
    publish(snapshot_with_picture(grey_picture("2026-01-02T03:04:05+00:00")));
    pump_workers(*app);
    join_history_writers(app->history_writers);
    ASSERT_EQ(testing::ScratchFolder::entries_of(harness.paths.received_dir).size(), 1u);
    std::filesystem::remove_all(harness.paths.received_dir);
    std::filesystem::create_directories(harness.paths.received_dir);
    const auto taken = app->received_picture;
    const base::ZonedTime taken_at = app->received_at;
    app->compose.uses_radio = true;  // every compose request clears it

    publish(snapshot_with_picture(grey_picture("2026-01-02T03:04:05+00:00", {"JA1AAA"})));
    pump_workers(*app);
    join_history_writers(app->history_writers);
    EXPECT_EQ(app->received_picture, taken);
    EXPECT_EQ(app->received_at.unix_seconds, taken_at.unix_seconds);
    EXPECT_TRUE(app->compose.uses_radio);
    EXPECT_TRUE(testing::ScratchFolder::entries_of(harness.paths.received_dir).empty());
    ASSERT_TRUE(app->last_taken_picture);
    EXPECT_EQ(app->last_taken_picture->fsk_ids, std::vector<std::string>{"JA1AAA"});

    // Another start time is another picture.
    publish(snapshot_with_picture(grey_picture("2026-01-02T03:06:00+00:00")));
    pump_workers(*app);
    join_history_writers(app->history_writers);
    EXPECT_NE(app->received_picture, taken);
    EXPECT_FALSE(app->compose.uses_radio);
    EXPECT_EQ(testing::ScratchFolder::entries_of(harness.paths.received_dir).size(), 1u);
}

// Each error is published once; the status bar keeps the newest until a picture starts or the user
// resets reception.
TEST_F(PumpTest, AReceiveErrorStaysShownUntilTheNextPictureStartsOrAReset) {
    const auto shown = [&] { return app->audio_state.snapshot.error; };
    const auto publish_state = [&](ReceiveState state) {
        ReceiveSnapshot snapshot;
        snapshot.state = state;
        publish(snapshot);
        pump_workers(*app);
    };
    ReceiveSnapshot failed;
    failed.error = rx::ReceiveError::sstv(rx::DecoderError::unsupported_rx_mode(sstv::SstvMode::Avt90));
    publish(failed);
    pump_workers(*app);
    ASSERT_TRUE(shown());
    EXPECT_EQ(rx::to_string(*shown()), "receive decoding is not implemented for Avt90");

    publish_state(ReceiveState{});
    publish_state(ReceiveState{rx::ReceiveStateTag::Complete});
    EXPECT_EQ(shown(), failed.error);
    publish_state(ReceiveState{rx::ReceiveStateTag::Acquiring});
    EXPECT_FALSE(shown());

    // A newer error replaces the shown one and stays through the picture it came with.
    ReceiveSnapshot overrun;
    overrun.state = ReceiveState::receiving(10, 240);
    overrun.error = rx::ReceiveError::capture_overrun();
    publish(overrun);
    pump_workers(*app);
    publish_state(ReceiveState::receiving(11, 240));
    EXPECT_EQ(shown(), overrun.error);
    reset_reception(app->audio_state);
    EXPECT_FALSE(shown());
    EXPECT_TRUE(harness.probe->current_controls()->reset.load());
}

TEST_F(PumpTest, WithEmptyLibrariesNothingIsPostedAndNoFrameExists) {
    EXPECT_EQ(app->compose.generation, 0u);
    EXPECT_FALSE(app->compose.in_flight);
    EXPECT_FALSE(app->compose.mailbox->take_waiting());
    pump_workers(*app);
    EXPECT_FALSE(app->compose.frame);
    EXPECT_FALSE(app->last_error);
}

TEST_F(PumpTest, OnlyTheResultOfTheNewestRequestIsTaken) {
    const auto frame_of = [](std::uint8_t level) {
        sstv::RgbPicture picture = sstv::RgbPicture::black(2, 1);
        picture.pixels[0] = {level, level, level};
        return std::make_shared<const sstv::RgbPicture>(std::move(picture));
    };
    const auto deliver = [&](std::uint64_t generation,
                             std::expected<sstv::TransmitFrame, std::string> outcome) {
        app->compose.results->lock_ignoring_poison([&](std::optional<ComposeResult>& held) {
            held = ComposeResult{std::move(outcome), generation, true, false};
        });
    };
    app->compose.generation = 7;
    app->compose.in_flight = true;
    deliver(6, frame_of(1));
    pump_workers(*app);
    EXPECT_TRUE(app->compose.in_flight);
    EXPECT_FALSE(app->compose.frame);
    EXPECT_FALSE(app->compose.uses_timestamp);

    deliver(7, frame_of(2));
    pump_workers(*app);
    EXPECT_FALSE(app->compose.in_flight);
    ASSERT_TRUE(app->compose.frame);
    EXPECT_TRUE(app->compose.uses_timestamp);
    EXPECT_EQ(app->tx_preview.width, 2u);
    EXPECT_EQ(app->tx_preview.image->pixels.front(), 0xFF020202u);

    app->compose.in_flight = true;
    deliver(7, std::unexpected(std::string("template is broken")));
    pump_workers(*app);
    EXPECT_FALSE(app->compose.frame);
    EXPECT_EQ(app->last_error, "template is broken");
}

struct RigPumpTest : PumpTest {
    void SetUp() override {
        harness.start_rig = [this](RigWorkerSetup given) {
            setup = std::move(given);
            ++starts;
            RigHandle handle = testing::idle_rig_handle(state_at_start);
            channel = handle.commands;
            status = handle.status;
            return handle;
        };
        PumpTest::SetUp();
    }

    RigState state_at_start = RigState::Receiving;
    std::optional<RigWorkerSetup> setup;
    int starts = 0;
    std::shared_ptr<base::Channel<RigCommand>> channel;
    std::shared_ptr<base::Slot<RigStatus>> status;
};

TEST_F(RigPumpTest, TheRigWorkerFollowsTheSwitchAndDisablingWhileKeyedSendsUnkey) {
    pump_workers(*app);
    EXPECT_EQ(starts, 0);

    app->settings.rig.enabled = true;
    app->settings.rig.lead_in = 0.5f;
    app->settings.rig.poll_interval = 0.0f;
    pump_workers(*app);
    ASSERT_EQ(starts, 1);
    EXPECT_EQ(setup->lead_in, std::chrono::milliseconds(500));
    EXPECT_FALSE(setup->poll_interval);
    EXPECT_EQ(setup->config_directory, harness.paths.config_file.parent_path());
    EXPECT_EQ(setup->ports.count("rig"), 1u);
    EXPECT_EQ(app->rig_state, RigState::Receiving);
    pump_workers(*app);
    EXPECT_EQ(starts, 1);

    app->output.keyed = true;
    app->settings.rig.enabled = false;
    pump_workers(*app);
    EXPECT_FALSE(app->rig_handle);
    EXPECT_FALSE(app->output.keyed);
    EXPECT_EQ(app->rig_state, RigState::Disconnected);
    EXPECT_TRUE(channel->closed());
    EXPECT_EQ(testing::sent_commands(*channel), (std::vector<RigCommandKind>{RigCommandKind::Unkey}));
}

TEST(RigStopThreads, AreReleasedOnceDoneAndJoinedAtTeardown) {
    // A worker whose script takes a while to close after its channel is closed.
    auto closed = std::make_shared<std::atomic<int>>(0);
    AppHarness harness;
    harness.start_rig = [closed](RigWorkerSetup) {
        RigHandle handle = testing::idle_rig_handle(RigState::Receiving);
        auto worker = base::WorkerHandle::start(
            base::WorkerSpec{"tessaron-rig", std::make_shared<std::atomic<bool>>(false), {}, {}},
            [commands = handle.commands, closed] {
                while (commands->receive()) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ++*closed;
            });
        handle.worker.emplace(std::move(*worker));
        return handle;
    };
    std::unique_ptr<App> app = harness.start();
    app->settings.rig.enabled = true;
    pump_workers(*app);
    app->settings.rig.enabled = false;
    pump_workers(*app);
    ASSERT_EQ(app->rig_stoppers.size(), 1u);
    ASSERT_TRUE(testing::eventually([&] {
        pump_workers(*app);
        return app->rig_stoppers.empty();
    }));
    EXPECT_EQ(closed->load(), 1);

    app->settings.rig.enabled = true;
    pump_workers(*app);
    app->settings.rig.enabled = false;
    pump_workers(*app);
    ASSERT_EQ(app->rig_stoppers.size(), 1u);
    app.reset();
    EXPECT_EQ(closed->load(), 2);  // the second close ran before the App was gone
}

TEST_F(RigPumpTest, ARigWorkerThatCannotStartOrDiesShowsFailed) {
    state_at_start = RigState::Failed;
    app->settings.rig.enabled = true;
    pump_workers(*app);
    EXPECT_EQ(app->rig_state, RigState::Failed);

    // A worker that died while holding its status.
    status->mark_unavailable();
    pump_workers(*app);
    EXPECT_EQ(app->rig_state, RigState::Failed);
    ASSERT_TRUE(app->rig_error);
    EXPECT_EQ(error_text(*app->rig_error), "rig control state is unavailable");
    EXPECT_FALSE(app->rig_reading);
}

TEST_F(RigPumpTest, TheRigStatusIsCopiedEveryFrame) {
    app->settings.rig.enabled = true;
    pump_workers(*app);
    (void)status->lock([](RigStatus& held) {
        held.reading = RigReading{"USB", "20m", 14'230'000};
        held.state = RigState::Transmitting;
    });
    pump_workers(*app);
    ASSERT_TRUE(app->rig_reading);
    EXPECT_EQ(app->rig_reading->frequency, 14'230'000u);
    EXPECT_EQ(app->rig_state, RigState::Transmitting);
}

TEST_F(RigPumpTest, ATemplateShowingTheClockOrTheRadioIsRecomposedWhenEitherChanges) {
    app->settings.rig.enabled = true;
    pump_workers(*app);
    app->compose.uses_timestamp = true;
    app->compose.request_minute = 0;  // long ago
    pump_workers(*app);
    EXPECT_FALSE(app->compose.uses_timestamp);  // asked again: the flag waits for the new result
    EXPECT_GT(app->compose.request_minute, 0);

    app->compose.uses_radio = true;
    pump_workers(*app);
    EXPECT_TRUE(app->compose.uses_radio);  // no reading on either side: nothing changed
    (void)status->lock([](RigStatus& held) { held.reading = RigReading{"USB", std::nullopt, 14'230'000}; });
    pump_workers(*app);
    EXPECT_FALSE(app->compose.uses_radio);
    EXPECT_EQ(app->compose.radio_snapshot, app->rig_reading);
}

// Another input, a lost device and closing the window all stop the receive thread, which hands out
// a finished picture still waiting; it is saved as any other.
TEST(FinishedPictures, APictureHandedOutAsReceptionStopsIsSavedHoweverReceptionStops) {
    enum class Stop { OtherInput, LostDevice, Teardown };
    for (const Stop stop : {Stop::OtherInput, Stop::LostDevice, Stop::Teardown}) {
        SCOPED_TRACE(static_cast<int>(stop));
        AppHarness harness;
        auto app = harness.start();
        ASSERT_TRUE(testing::running_slot(*harness.probe));
        {
            std::lock_guard guard(harness.probe->mutex);
            harness.probe->farewell = snapshot_with_picture(grey_picture("2026-01-02T03:04:05+00:00"));
        }
        switch (stop) {
            case Stop::OtherInput:
                apply_action(*app, AppAction{SelectInputDevice{"Microphone"}});
                break;
            case Stop::LostDevice:
                harness.probe->capture->report(
                    {audio::host::StreamFaultKind::DeviceNotAvailable, "unplugged"});
                break;
            case Stop::Teardown:
                app.reset();
                break;
        }
        if (app) {
            pump_workers(*app);
            EXPECT_EQ(app->received_picture->width, 2u);
            join_history_writers(app->history_writers);
        }
        EXPECT_EQ(testing::ScratchFolder::entries_of(harness.paths.received_dir).size(), 1u);
    }
}

}  // namespace
}  // namespace tessaron::app
