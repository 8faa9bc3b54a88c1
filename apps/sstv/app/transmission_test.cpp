/*
 * Runs the transmission logic frame by frame through pump_workers, with the harness's fake audio
 * host and a clock that the test moves. In most tests begin() opens a real output stream object
 * but installs a handle without a worker, so the test sets the phase, the sample counters and the
 * rig state itself. Each pump then copies those values and acts on them, and expect_ended checks
 * the state shared by all endings. Tests that use the rig call enable_rig first, since that is
 * what fills in the command channel and the rig status.
 */
#include "app/transmission.hpp"

#include "app/app.hpp"
#include "app/pump_workers.hpp"
#include "app/testing/app_harness.hpp"
#include "app/transmit_controls.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

using testing::AppHarness;

// A transmission whose worker the test plays: the status is set by hand, the writer kept here.
struct TransmissionTest : ::testing::Test {
    void SetUp() override {
        // Installed before harness.start() so that the app finds it when it starts a rig. The
        // channel and status are kept here when that happens; until then both pointers are null,
        // and set_rig must not be called.
        harness.start_rig = [this](RigWorkerSetup) {
            RigHandle handle = testing::idle_rig_handle(RigState::Receiving);
            channel = handle.commands;
            rig_status = handle.status;
            return handle;
        };
        app = harness.start();
        ASSERT_TRUE(testing::running_slot(*harness.probe));
    }

    void enable_rig() {
        app->settings.rig.enabled = true;
        // The rig is started by the frame that sees the setting, not by the setting itself.
        pump_workers(*app);
        ASSERT_TRUE(app->rig_handle);
    }

    // Opens the stream as a TX press does and puts a worker-less handle in Preparing in place.
    void begin() {
        // Without a rig handle the null pointer makes this an unkeyed transmission.
        writer = open_output_stream(app->output, *app->audio_state.host, app->audio_state.selected_output,
                                    app->settings.volume, app->rig_handle ? &*app->rig_handle : nullptr,
                                    app->last_error);
        ASSERT_TRUE(writer);
        // A new slot for each call, so a loop over cases does not inherit the phase or failure of
        // the case before.
        status = std::make_shared<TransmitStatusSlot>(TransmitStatus{});
        // The empty last member means there is no thread, so ending the transmission has nothing
        // to join.
        app->transmitter = TransmitHandle{status, std::make_shared<std::atomic<bool>>(false), std::nullopt};
    }

    void set_phase(TransmitPhase phase) { set_transmit_phase(*status, phase); }

    // Writes both fields, so leaving out `error` also clears one set earlier. The app sees the
    // change at its next pump.
    void set_rig(RigState state, std::optional<AppError> error = std::nullopt) {
        (void)rig_status->lock([&](RigStatus& held) {
            held.state = state;
            held.error = error;
        });
    }

    // The last stream opened, which is the output only after begin() or start_tone has opened one.
    std::shared_ptr<audio::host::FakeStreamControl> output_control() const {
        return harness.host->state().streams.back();
    }

    // Reads the flag in the receiver's own controls and not the app's copy, so it shows that the
    // change got through.
    bool held() const { return harness.probe->current_controls()->hold.load(); }

    // The clock moves on by `time` while the stream plays that much.
    void play_for(std::chrono::nanoseconds time) {
        // Moves the clock and the played count together, at 48 samples per millisecond: 1 s adds
        // 48,000 samples, and 1 s less 1 ns rounds down to 47,999.
        harness.clock->advance(time);
        app->output.output_stream->state().played +=
            static_cast<std::uint64_t>(time.count() * 48 / 1'000'000);
    }

    // Starts playback of a picture of `total_samples` with the rig keyed and transmitting.
    void play_keyed_picture(std::uint64_t total_samples) {
        // The rig goes back to Receiving because an earlier case may have left it elsewhere.
        // Sounding and Transmitting are both in place before the pump, so one frame opens the
        // gate. The Key command is drained at the end, so a caller that reads the channel later
        // sees just what the ending sent.
        set_rig(RigState::Receiving);
        begin();
        (void)status->lock([&](TransmitStatus& held) { held.total_samples = total_samples; });
        set_phase(TransmitPhase::Sounding);
        set_rig(RigState::Transmitting);
        pump_workers(*app);
        ASSERT_TRUE(app->output.playback_started);
        (void)testing::sent_commands(*channel);
    }

    // Gathers what every ending must leave behind, whatever its cause: no stream, no worker
    // handle, no keying, and reception released. The error text is left to the caller because it
    // differs by case.
    void expect_ended(TransmitPhase phase) {
        EXPECT_EQ(app->output.transmit_status.phase, phase);
        EXPECT_FALSE(app->output.output_stream);
        EXPECT_FALSE(app->transmitter);
        EXPECT_FALSE(app->output.playback_started);
        EXPECT_FALSE(app->output.keyed);
        EXPECT_FALSE(held());
    }

    // Declared before the app, so it is destroyed after it and the host and clock outlive their
    // user.
    AppHarness harness;
    std::unique_ptr<App> app;
    // Kept alive so that the stream does not count its writer as closed until a test resets this.
    std::optional<audio::PlaybackWriter> writer;
    std::shared_ptr<TransmitStatusSlot> status;
    std::shared_ptr<base::Channel<RigCommand>> channel;
    std::shared_ptr<base::Slot<RigStatus>> rig_status;
};

TEST_F(TransmissionTest, WithoutARigPlaybackStartsOnceTheWorkerSounds) {
    begin();
    pump_workers(*app);
    EXPECT_FALSE(app->output.playback_started);
    // Reception is held from the first frame in Preparing, before any sound is played.
    EXPECT_TRUE(held());
    EXPECT_EQ(harness.activities->back(), Activity::Sending);

    set_phase(TransmitPhase::Sounding);
    pump_workers(*app);
    EXPECT_TRUE(app->output.playback_started);
    EXPECT_TRUE(output_control()->playing);
    EXPECT_TRUE(app->output.output_stream->state().active.load());
}

TEST_F(TransmissionTest, WithARigPlaybackWaitsForTheRigToTransmit) {
    enable_rig();
    begin();
    EXPECT_TRUE(app->output.keyed);
    // begin() sends Key when it opens the stream; no pump is needed for it.
    EXPECT_EQ(testing::sent_commands(*channel), (std::vector<RigCommandKind>{RigCommandKind::Key}));
    set_phase(TransmitPhase::Written);  // the worker may finish writing before the lead-in ends
    pump_workers(*app);
    EXPECT_FALSE(app->output.playback_started);

    // The phase stays Written, so the rig's state is the one thing that changes and opens the
    // gate.
    set_rig(RigState::Transmitting);
    pump_workers(*app);
    EXPECT_TRUE(app->output.playback_started);
}

TEST_F(TransmissionTest, CompletionWaitsForEverySampleToBePlayed) {
    begin();
    set_phase(TransmitPhase::Sounding);
    pump_workers(*app);
    audio::PlaybackState& state = app->output.output_stream->state();
    // One sample short: everything is written and the writer is closed, yet 999 of 1000 played
    // must not count as complete.
    state.written.store(1000);
    state.played.store(999);
    set_phase(TransmitPhase::Written);
    writer.reset();  // writer_closed
    pump_workers(*app);
    EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Written);

    state.played.store(1000);
    pump_workers(*app);
    expect_ended(TransmitPhase::Complete);
    EXPECT_EQ(harness.activities->back(), Activity::Idle);
}

TEST_F(TransmissionTest, FailuresEndTheTransmissionWithTheirText) {
    struct Case {
        std::string_view what;
        std::function<void(TransmissionTest&)> cause;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"underrun while playing",
         [](TransmissionTest& t) {
             // The first frame opens the gate, because an underrun is ignored until playback has
             // started. The pump in the loop below then finds it.
             t.set_phase(TransmitPhase::Sounding);
             pump_workers(*t.app);
             t.app->output.output_stream->state().underrun.store(1);
         },
         "audio playback ran out of samples"},
        {"stream gone at the gate",
         [](TransmissionTest& t) {
             // With the phase at Sounding the gate is ready to open but finds no stream. In
             // Preparing the same loss would go unnoticed.
             t.app->output.output_stream.reset();
             t.set_phase(TransmitPhase::Sounding);
         },
         "playback closed before the transmission started"},
        {"worker failure",
         [](TransmissionTest& t) { record_failure(*t.status, AppError::playback_starved()); },
         "audio playback ran out of samples"},
        {"worker failed without a failure", [](TransmissionTest& t) { t.set_phase(TransmitPhase::Failed); },
         std::nullopt},
        {"worker died holding its status", [](TransmissionTest& t) { t.status->mark_unavailable(); },
         "transmit state is unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        begin();
        // A stale text shows that each failure replaces it, or clears it when the worker gave no
        // reason.
        app->last_error = "old";
        c.cause(*this);
        pump_workers(*app);
        expect_ended(TransmitPhase::Failed);
        EXPECT_EQ(app->last_error, c.text);
        EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Failed);
    }
}

TEST_F(TransmissionTest, AStreamThatDoesNotStartFailsTheTransmission) {
    // Set on the device before begin() opens it; the error comes back from play() when the gate
    // opens, not from opening the stream.
    harness.host->state().devices[1].play_error =
        audio::host::HostError{audio::host::StreamFaultKind::Other, "the sink refused"};
    begin();
    set_phase(TransmitPhase::Sounding);
    pump_workers(*app);
    expect_ended(TransmitPhase::Failed);
    // The part before the colon comes from wrapping the host's text as an audio backend error.
    EXPECT_EQ(app->last_error, "audio backend failure: the sink refused");
}

TEST_F(TransmissionTest, ARigThatFailsWhileKeyedEndsTheTransmissionAndIsUnkeyed) {
    struct Case {
        std::string_view what;
        RigState state;
        std::optional<AppError> error;
        std::string text;
    };
    // The first case keeps the state at Receiving, so the error alone must end the transmission;
    // the other two have a bad state and no error.
    const Case cases[] = {
        {"a reported error", RigState::Receiving, AppError::state_unavailable("rig control"),
         "rig control state is unavailable"},
        // A failure the worker published before Key was sent leaves no error, only the state.
        {"failed without an error", RigState::Failed, std::nullopt, "rig control state is unavailable"},
        {"worker gone", RigState::Disconnected, std::nullopt, "rig control state is unavailable"},
    };
    enable_rig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also clears the error of the previous case, which would otherwise end this transmission
        // for the wrong reason.
        set_rig(RigState::Receiving);
        begin();
        set_phase(TransmitPhase::Sounding);
        // The rig never reaches Transmitting here, so the failure has to be noticed while playback
        // is still waiting at the gate.
        set_rig(c.state, c.error);
        (void)testing::sent_commands(*channel);
        pump_workers(*app);
        expect_ended(TransmitPhase::Failed);
        EXPECT_EQ(app->last_error, c.text);
        // Key was drained before the pump, so the single Unkey comes from the ending. It is sent
        // even when the rig is reported as failed or disconnected.
        EXPECT_EQ(testing::sent_commands(*channel), (std::vector<RigCommandKind>{RigCommandKind::Unkey}));
    }
}

TEST_F(TransmissionTest, ARigFailureErasedByKeyingStillEndsTheTransmission) {
    enable_rig();
    // The worker fails after the frame copied Receiving and before the press clears its error:
    // only the Failed state is left, and the playback gate must not wait for Transmitting.
    set_rig(RigState::Failed, AppError::state_unavailable("rig control"));
    begin();
    // Confirms that begin() wiped the error, which leaves the state check in keyed_rig_failure as
    // the only way to notice the failure.
    EXPECT_FALSE(rig_status->lock([](RigStatus& held) { return held.error.has_value(); }).value());
    set_phase(TransmitPhase::Sounding);
    pump_workers(*app);
    expect_ended(TransmitPhase::Failed);
    EXPECT_EQ(app->last_error, "rig control state is unavailable");
}

TEST_F(TransmissionTest, AToneEndsAtItsDeadlineAndReceptionResumesInTheSameFrame) {
    start_tone(*app);
    ASSERT_TRUE(app->transmitter);
    ASSERT_TRUE(app->tone_deadline);
    pump_workers(*app);
    EXPECT_TRUE(held());
    // The sound server takes the tone second by second until just before the deadline.
    for (int second = 1; second <= 30; ++second) {
        play_for(second < 30 ? std::chrono::nanoseconds(std::chrono::seconds(1))
                             : std::chrono::seconds(1) - std::chrono::nanoseconds(1));
        pump_workers(*app);
        ASSERT_TRUE(app->transmitter) << second;
    }
    // Lands exactly on the deadline, which already counts as reached.
    harness.clock->advance(std::chrono::nanoseconds(1));
    pump_workers(*app);
    expect_ended(TransmitPhase::Complete);
    EXPECT_FALSE(app->tone_deadline);
}

TEST_F(TransmissionTest, ALostOutputEndsTheTransmissionUnkeyedAndOpensTheDeviceLostDialog) {
    enable_rig();
    struct Case {
        std::string_view what;
        std::function<void(TransmissionTest&)> start;
    };
    // The three starts differ in how far playback has come, but the loss must end each in the same
    // way. Every start drains the channel, so the Unkey checked below belongs to the ending.
    const Case cases[] = {
        {"a picture playing", [](TransmissionTest& t) { t.play_keyed_picture(48'000 * 36); }},
        {"a picture waiting for the rig's lead-in",
         [](TransmissionTest& t) {
             t.set_rig(RigState::Receiving);
             t.begin();
             t.set_phase(TransmitPhase::Sounding);
             // Playback has not begun after this frame, since the rig is still Receiving. The loss
             // is found all the same because it is checked before the gate.
             pump_workers(*t.app);
             (void)testing::sent_commands(*t.channel);
         }},
        {"a tone",
         [](TransmissionTest& t) {
             t.set_rig(RigState::Receiving);
             pump_workers(*t.app);
             start_tone(*t.app);
             t.set_rig(RigState::Transmitting);
             pump_workers(*t.app);
             (void)testing::sent_commands(*t.channel);
         }},
    };
    const std::string detail = "The requested audio device is not available. It may have been disconnected.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.start(*this);
        ASSERT_TRUE(app->transmitter);
        // Leaves the report on the stream just opened; the app takes it at the next pump.
        output_control()->report({audio::host::StreamFaultKind::DeviceNotAvailable, std::nullopt});
        ::testing::internal::CaptureStderr();
        pump_workers(*app);
        const std::string log = ::testing::internal::GetCapturedStderr();

        expect_ended(TransmitPhase::Failed);
        EXPECT_EQ(testing::sent_commands(*channel), (std::vector<RigCommandKind>{RigCommandKind::Unkey}));
        EXPECT_EQ(app->last_error, "playback stopped: Speakers: " + detail);
        // The same text must reach both the window and the log.
        EXPECT_NE(log.find("playback stopped: Speakers: " + detail), std::string::npos) << log;
        ASSERT_TRUE(app->device_lost);
        EXPECT_EQ(*app->device_lost,
                  (audio::DeviceLost{"Speakers", detail, audio::DeviceLostKind::Disconnected}));
        EXPECT_TRUE(app->audio_state.output_lost);
        EXPECT_FALSE(app->audio_state.capture_lost);
        EXPECT_TRUE(app->audio_state.capture);  // reception goes on, no longer held
        // Cleared by hand so that the next case has to raise its own dialog and flag.
        app->device_lost.reset();
        app->audio_state.output_lost = false;
    }
}

TEST_F(TransmissionTest, ASoundServerThatStopsTakingSamplesEndsTheTransmissionUnkeyed) {
    using namespace std::chrono_literals;
    enable_rig();
    struct Step {
        // Clock time that passes before the pump of this step.
        std::chrono::nanoseconds after;
        std::uint64_t frames;  // played meanwhile
    };
    struct Case {
        std::string_view what;
        std::uint64_t total_samples;
        std::vector<Step> steps;  // the transmission ends at the last one only
        std::string text;
    };
    // In the first case the last progress is seen at 1 s; 2,999 ms without any is still allowed,
    // and 1 ms more makes the full 3 s. In the second, 48,000 samples last 1 s, so the limit is 6
    // s: the transmission survives three steps of 2 s and ends 1 ms later. Its 10 samples per step
    // keep the 3 s rule from applying.
    const Case cases[] = {
        {"nothing played for 3 s",
         48'000 * 36,
         {{1s, 48'000}, {2999ms, 0}, {1ms, 0}},
         "audio playback stalled: nothing was played for 3 s"},
        {"a trickle past the length and 5 s",
         48'000,
         {{2s, 10}, {2s, 10}, {2s, 10}, {1ms, 10}},
         "audio playback ran 5 s past the length of the transmission"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play_keyed_picture(c.total_samples);
        for (std::size_t index = 0; index < c.steps.size(); ++index) {
            // Checked before each step, so an ending that comes too early is reported with the
            // step at which it was noticed.
            EXPECT_TRUE(app->transmitter) << "step " << index;
            harness.clock->advance(c.steps[index].after);
            app->output.output_stream->state().played += c.steps[index].frames;
            pump_workers(*app);
        }
        expect_ended(TransmitPhase::Failed);
        EXPECT_EQ(app->last_error, c.text);
        EXPECT_EQ(testing::sent_commands(*channel), (std::vector<RigCommandKind>{RigCommandKind::Unkey}));
    }
}

TEST_F(TransmissionTest, ChangesDuringATransmissionAskForOneCompositionAtTheEnd) {
    testing::write_file(harness.paths.templates_dir / "card.kdl", "");
    testing::write_file(harness.paths.stocks_dir / "blue.png", "");
    // The lists and selections are filled by hand, because a compose request needs a template and
    // a stock picture selected before it counts a generation.
    app->library.template_list = {
        tmpl::LibraryEntry{"card.kdl", "", harness.paths.templates_dir / "card.kdl"}};
    app->library.stock_list = {tmpl::LibraryEntry{"blue.png", "1×1", harness.paths.stocks_dir / "blue.png"}};
    app->library.template_selection = 0;
    app->library.stock_selection = 0;
    begin();
    // Read after begin(), so that the comparison covers only the requests made during the
    // transmission.
    const std::uint64_t generation = app->compose.generation;
    for (int change = 0; change < 3; ++change) {
        request_compose(*app);
    }
    // The three requests leave one pending flag and no new generation.
    EXPECT_EQ(app->compose.generation, generation);
    EXPECT_TRUE(app->compose.pending);
    set_phase(TransmitPhase::Sounding);
    pump_workers(*app);
    // An underrun is a short way to end the transmission; held-back requests are sent after a
    // failure as well as after completion.
    app->output.output_stream->state().underrun.store(1);
    pump_workers(*app);
    expect_ended(TransmitPhase::Failed);
    // Exactly one more, although three changes were made.
    EXPECT_EQ(app->compose.generation, generation + 1);
    EXPECT_FALSE(app->compose.pending);
    EXPECT_TRUE(app->compose.in_flight);
}

TEST_F(TransmissionTest, AStopEndsWithPhaseFiveAndKeepsTheLastError) {
    enable_rig();
    begin();
    // Set after begin(), which is handed last_error too, so what is checked below is the effect of
    // the stop alone.
    app->last_error = "shown";
    // Ends the transmission at once, with no pump in between.
    stop_transmission(*app);
    expect_ended(TransmitPhase::Stopped);
    EXPECT_EQ(app->last_error, "shown");
    // Nothing was drained in this test, so the Key sent by begin() is still in the list ahead of
    // the Unkey.
    EXPECT_EQ(testing::sent_commands(*channel),
              (std::vector<RigCommandKind>{RigCommandKind::Key, RigCommandKind::Unkey}));
}

}  // namespace
}  // namespace tessaron::app
