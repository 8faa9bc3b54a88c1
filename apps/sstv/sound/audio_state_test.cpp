/*
 * Tests the life of an AudioState on a fake host: device selection, opening the capture,
 * restarting on another device, failures and list refreshes. A test fills the fake's device list
 * and errors, runs start_audio_input, then compares the state with the streams the fake recorded.
 * The receive body writes what its thread sees into a ThreadRecord, which is read under its mutex
 * while a thread may be running. The last test leaves the state out and starts a ReceiveHandle
 * directly with a body that throws.
 */
#include "sound/audio_state.hpp"

#include "audio/testing/fake_host.hpp"
#include "worker/receive/testing/recording_receive_body.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>

namespace tessaron::app {
namespace {

using audio::AudioDevice;
using audio::host::FakeDeviceSpec;
using audio::host::FakeDirection;
using audio::host::HostError;
using audio::host::HostKind;
using audio::host::SampleFormat;
using audio::host::StreamConfig;
using audio::host::StreamFaultKind;
using audio::host::SupportedStreamConfigRange;
using testing::recording_body;
using testing::ThreadRecord;

// Fills in the input direction alone, so the device does not turn up among the outputs. With no
// ranges given, the default configuration is all the device offers.
FakeDeviceSpec input_device(std::string id, std::string name,
                            StreamConfig config = {1, 48'000, SampleFormat::F32},
                            std::vector<SupportedStreamConfigRange> ranges = {}) {
    FakeDeviceSpec spec;
    spec.id = std::move(id);
    spec.name = std::move(name);
    spec.input = FakeDirection{true, config, std::move(ranges)};
    return spec;
}

FakeDeviceSpec output_device(std::string id, std::string name) {
    FakeDeviceSpec spec;
    spec.id = std::move(id);
    spec.name = std::move(name);
    spec.output = FakeDirection{true, StreamConfig{2, 48'000, SampleFormat::F32}, {}};
    return spec;
}

// `host` is a plain pointer to the fake, taken before ownership passes to `owned_host` and from
// there to the AudioState that start() returns. It stays valid while that state lives, so a test
// must keep the state in order to go on using fake().
struct AudioStateTest : ::testing::Test {
    AudioStateTest() {
        auto owned = std::make_unique<audio::host::FakeHost>();
        host = owned.get();
        owned_host = std::move(owned);
    }

    // Gives the fixture's host away, so a test can call it once; tests that loop over cases build
    // a host for each.
    AudioState start(AudioStartSettings settings = {}) {
        return start_audio_input(std::move(owned_host), settings, std::nullopt, recording_body(record));
    }

    audio::host::FakeHostState& fake() { return host->state(); }

    std::vector<float> samples_seen() { return record->samples_seen(); }

    std::unique_ptr<audio::host::Host> owned_host;
    audio::host::FakeHost* host = nullptr;
    std::shared_ptr<ThreadRecord> record = std::make_shared<ThreadRecord>();
};

TEST_F(AudioStateTest, WithoutInputDevicesNothingRunsAndNothingIsReported) {
    fake().devices = {output_device("sink", "Speakers")};
    const AudioState state = start();
    EXPECT_TRUE(state.inputs.empty());
    EXPECT_FALSE(state.selected_input);
    EXPECT_EQ(state.selected_output, (AudioDevice{"Speakers", "sink", HostKind::PulseAudio}));
    EXPECT_FALSE(state.capture);
    EXPECT_FALSE(state.receiver);
    EXPECT_FALSE(state.last_error);
    // The count stays at zero because no start was attempted; the first start makes it 1, even one
    // at application start-up.
    EXPECT_EQ(state.capture_generation, 0u);
    EXPECT_EQ(state.receive.mode, rx::ModeSelection::vis_only());
    EXPECT_TRUE(fake().streams.empty());
}

TEST_F(AudioStateTest, SelectionFallsFromTheConfiguredLabelToTheDefaultToTheFirstDevice) {
    struct Case {
        std::optional<std::string> label;
        std::optional<std::string> default_input;
        std::string expected_id;
    };
    const Case cases[] = {
        {"Line In", "mic", "line"},        // the configured label wins
        {"Gone Device", "mic", "mic"},     // a label no longer listed falls back to the default
        {std::nullopt, "absent", "line"},  // a default not in the list falls back to the first
        {std::nullopt, std::nullopt, "line"},
    };
    for (const Case& c : cases) {
        // start_audio_input takes ownership of the host, so every case needs a new one.
        // `fake_host` keeps access to it after the move.
        auto owned = std::make_unique<audio::host::FakeHost>();
        owned->state().devices = {input_device("line", "Line In"), input_device("mic", "Microphone")};
        owned->state().default_input = c.default_input;
        auto* fake_host = owned.get();
        AudioStartSettings settings;
        settings.input_label = c.label;
        const AudioState state =
            start_audio_input(std::move(owned), settings, std::nullopt, recording_body(record));
        ASSERT_TRUE(state.selected_input) << c.expected_id;
        EXPECT_EQ(state.selected_input->id, c.expected_id);
        // One stream in total shows that the passed-over device was not opened on the way to the
        // chosen one.
        ASSERT_EQ(fake_host->state().streams.size(), 1u);
        EXPECT_EQ(fake_host->state().streams.front()->device_id, c.expected_id);
        EXPECT_TRUE(state.capture);
        EXPECT_TRUE(state.receiver);
        EXPECT_EQ(state.capture_generation, 1u);
    }
}

// ALSA's null PCM has no clock: capturing from it runs two threads flat out. Only a device the user
// named is taken without a clock; otherwise there is no input, and nothing runs.
TEST_F(AudioStateTest, ADeviceWithoutAClockIsNeverTheDefaultOrTheFallback) {
    struct Case {
        std::optional<std::string> label;
        std::optional<std::string> default_input;
        bool line_listed;
        std::optional<std::string> expected_id;
    };
    // In the third row the host's default has no clock and nothing else is listed, so the result
    // is no input. The last row has the same devices, but the settings name the label "Discard",
    // and that explicit choice is honoured.
    const Case cases[] = {
        {std::nullopt, "null", true, "line"},
        {std::nullopt, std::nullopt, true, "line"},
        {std::nullopt, "null", false, std::nullopt},
        {"Discard", "null", false, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected_id.value_or("none"));
        auto owned = std::make_unique<audio::host::FakeHost>();
        FakeDeviceSpec null_pcm = input_device("null", "Discard");
        null_pcm.has_clock = false;
        // The same device is an output too, and below it is made the default output. No output
        // label is configured in any row, so no output may be selected in any of them.
        null_pcm.output = FakeDirection{true, StreamConfig{2, 48'000, SampleFormat::F32}, {}};
        owned->state().devices = {null_pcm};
        if (c.line_listed) {
            owned->state().devices.push_back(input_device("line", "Line In"));
        }
        owned->state().default_input = c.default_input;
        owned->state().default_output = "null";
        auto* fake_host = owned.get();
        AudioStartSettings settings;
        settings.input_label = c.label;
        const AudioState state =
            start_audio_input(std::move(owned), settings, std::nullopt, recording_body(record));
        EXPECT_FALSE(state.selected_output);
        // Both branches have to yield an optional, so that "no input" can be compared with the
        // expected id in one check.
        EXPECT_EQ(state.selected_input ? std::optional(state.selected_input->id) : std::nullopt,
                  c.expected_id);
        EXPECT_EQ(state.capture.has_value(), c.expected_id.has_value());
        EXPECT_EQ(state.receiver.has_value(), c.expected_id.has_value());
        EXPECT_EQ(fake_host->state().streams.size(), c.expected_id ? 1u : 0u);
    }
}

TEST_F(AudioStateTest, ReceptionRunsOnANamedThreadThatGetsTheCapturedChannelZero) {
    // The default is stereo I16 at 44,100, while the range is mono F32 from 8,000 to 96,000. The
    // stream opens at 48,000 because the range covers that rate, yet keeps the default's two
    // channels and I16 format: the range decides the rate and nothing else.
    fake().devices = {input_device("line", "Line In", StreamConfig{2, 44'100, SampleFormat::I16},
                                   {{1, 8'000, 96'000, std::nullopt, SampleFormat::F32}})};
    AudioStartSettings settings;
    settings.receive.slant = true;
    AudioState state = start(settings);
    ASSERT_TRUE(state.capture);
    EXPECT_EQ(state.capture->sample_rate, 48'000u);
    EXPECT_EQ(state.capture->channels, 2u);
    const auto& stream = *fake().streams.front();
    EXPECT_TRUE(stream.playing);
    EXPECT_EQ(stream.settings, (audio::host::StreamSettings{2, 48'000, std::nullopt, SampleFormat::I16}));

    // Two interleaved stereo frames. Channel zero holds 16,384 and -16,384, which divided by
    // 32,768 give 0.5 and -0.5. The -1 values belong to channel one and must not reach the thread.
    const std::array<std::int16_t, 4> frames{16'384, -1, -16'384, -1};
    fake().streams.front()->deliver_input({SampleFormat::I16, frames.data(), frames.size()});
    while (samples_seen().size() < 2) {
        std::this_thread::yield();
    }
    EXPECT_EQ(samples_seen(), (std::vector<float>{0.5f, -0.5f}));
    {
        // The lock ends with this block, before the receiver is reset. The reset joins the thread,
        // and a thread waiting for this mutex to record its end could not be joined while the test
        // held it.
        std::lock_guard guard(record->mutex);
        EXPECT_EQ(record->thread_name, "tessaron-sstv-receive");
        EXPECT_EQ(record->sample_rate, 48'000u);
        EXPECT_EQ(record->settings,
                  (rx::ReceiveSettings{.mode = rx::ModeSelection::vis_only(), .slant = true}));
    }
    // Resetting the handle joins the thread, so `ended` is already final when it is read below.
    state.receiver.reset();
    std::lock_guard guard(record->mutex);
    EXPECT_TRUE(record->ended);
}

TEST_F(AudioStateTest, TheRateIs48kHzWhenAnyRangeCoversItElseTheDefault) {
    struct Case {
        std::uint32_t default_rate;
        std::vector<SupportedStreamConfigRange> ranges;
        std::optional<std::uint32_t> opened_rate;  // none: NoUsableConfig
    };
    // The first range covers 48,000 and counts although its six channels and I32 format differ
    // from the default's. The second starts above 48,000 and the third ends below it, so both fall
    // back to 44,100. The last two rows have no ranges and mark the lower limit for a default
    // rate: 6,000 is accepted, 5,999 is not.
    const Case cases[] = {
        {44'100, {{6, 8'000, 96'000, std::nullopt, SampleFormat::I32}}, 48'000},
        {44'100, {{1, 96'000, 192'000, std::nullopt, SampleFormat::F32}}, 44'100},
        {44'100, {{1, 8'000, 22'050, std::nullopt, SampleFormat::F32}}, 44'100},
        {6'000, {}, 6'000},
        {5'999, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto owned = std::make_unique<audio::host::FakeHost>();
        owned->state().devices = {
            input_device("line", "Line In", {1, c.default_rate, SampleFormat::F32}, c.ranges)};
        const AudioState state =
            start_audio_input(std::move(owned), {}, std::nullopt, recording_body(record));
        if (c.opened_rate) {
            ASSERT_TRUE(state.capture) << c.default_rate;
            EXPECT_EQ(state.capture->sample_rate, *c.opened_rate);
            EXPECT_FALSE(state.last_error);
        } else {
            EXPECT_FALSE(state.capture);
            EXPECT_FALSE(state.receiver);
            ASSERT_TRUE(state.last_error);
            EXPECT_EQ(to_string(*state.last_error), "audio device `Line In` offers no usable configuration");
        }
    }
}

// Each case first starts reception successfully, then spoils the device inside the fake and starts
// again on the same selection. That way the failure has an old stream and thread to clear away.
TEST_F(AudioStateTest, EachStartFailureLeavesNothingRunningAndKeepsTheSelection) {
    struct Case {
        std::function<void(FakeDeviceSpec&)> spoil;
        std::string message;
    };
    // The cases follow the steps of opening in turn. The first two leave no usable configuration,
    // through the U8 format and through zero channels. Then building the stream fails, then
    // starting the built stream, and finally the device id is no longer found on the host. That
    // last message names the label, not the id.
    const Case cases[] = {
        {[](FakeDeviceSpec& d) {
             d.input.default_config = {1, 48'000, SampleFormat::U8};
         },
         "audio device `Line In` offers no usable configuration"},
        {[](FakeDeviceSpec& d) {
             d.input.default_config = StreamConfig{0, 48'000, SampleFormat::F32};
         },
         "audio device `Line In` offers no usable configuration"},
        {[](FakeDeviceSpec& d) {
             d.build_error = HostError{StreamFaultKind::DeviceBusy, "busy"};
         },
         "audio backend failure: busy"},
        {[](FakeDeviceSpec& d) {
             d.play_error = HostError{StreamFaultKind::PermissionDenied, "denied"};
         },
         "audio backend failure: denied"},
        {[](FakeDeviceSpec& d) { d.id = "renamed"; }, "no audio device named `Line In` is available"},
    };
    for (const Case& c : cases) {
        auto owned = std::make_unique<audio::host::FakeHost>();
        owned->state().devices = {input_device("line", "Line In")};
        auto* fake_host = owned.get();
        AudioState state = start_audio_input(std::move(owned), {}, std::nullopt, recording_body(record));
        ASSERT_TRUE(state.capture);
        // Changes the fake's own device entry; `state.selected_input` still holds the old id and
        // label.
        c.spoil(fake_host->state().devices.front());
        start_reception(state, *state.selected_input);
        // The old reception is stopped before the new attempt, so a failed restart does not fall
        // back to the stream that was working.
        EXPECT_TRUE(fake_host->state().streams.front()->dropped) << c.message;
        EXPECT_FALSE(state.capture) << c.message;
        EXPECT_FALSE(state.receiver) << c.message;
        // Matters most for the play failure, where a second stream was built and must be dropped
        // again.
        for (const auto& stream : fake_host->state().streams) {
            EXPECT_TRUE(stream->dropped) << c.message;
        }
        ASSERT_TRUE(state.last_error) << c.message;
        EXPECT_EQ(to_string(*state.last_error), c.message);
        EXPECT_EQ(state.selected_input, (AudioDevice{"Line In", "line", HostKind::PulseAudio}));
        // One for the start and one for the failed restart: the generation moves on even when
        // nothing runs afterwards, so the frame loop notices the stop.
        EXPECT_EQ(state.capture_generation, 2u);
    }
}

TEST_F(AudioStateTest, ANewDeviceReplacesTheOldStreamAndThreadAndStartsOverTheSnapshot) {
    fake().devices = {input_device("line", "Line In"), input_device("mic", "Microphone")};
    AudioState state = start();
    // Hold, snapshot and error are planted so that the restart's effect on each shows: the
    // snapshot and the error are cleared, while the hold carries over to the new thread.
    state.hold = true;
    state.snapshot.mode = 3;
    state.last_error = AppError::capture_overrun();
    // Fetched before the restart, because the fake then lists a second stream and the first must
    // still be checked for being dropped.
    const auto first = fake().streams.front();
    start_reception(state, state.inputs.at(1));
    EXPECT_TRUE(first->dropped);
    {
        std::lock_guard guard(record->mutex);
        EXPECT_TRUE(record->ended);  // the thread saw stop before the new one started
        record->ended = false;
    }
    ASSERT_EQ(fake().streams.size(), 2u);
    EXPECT_EQ(fake().streams.back()->device_id, "mic");
    EXPECT_EQ(state.snapshot, rx::empty_receive_snapshot());
    EXPECT_EQ(state.capture_generation, 2u);
    EXPECT_FALSE(state.last_error);
    // The new thread starts under the App's hold, from its first look at the flag.
    const std::array<float, 1> one{0.25f};
    // The first stream delivered nothing, so a sample in the shared record can only come from the
    // new thread. Waiting for it makes sure that thread has run before the hold flags are checked.
    fake().streams.back()->deliver_input({SampleFormat::F32, one.data(), one.size()});
    while (samples_seen().empty()) {
        std::this_thread::yield();
    }
    std::lock_guard guard(record->mutex);
    EXPECT_TRUE(record->hold_at_start);
    EXPECT_TRUE(record->hold_seen);
}

TEST_F(AudioStateTest, ListingFailuresAtStartUpAreKeptAsTheLastError) {
    fake().devices = {input_device("line", "Line In")};
    // Set before start(), so the very first listing fails. Unlike an empty device list, which
    // counts as normal, this is reported.
    fake().enumeration_error = HostError{StreamFaultKind::HostNotAvailable, "no server"};
    const AudioState state = start();
    EXPECT_TRUE(state.inputs.empty());
    EXPECT_FALSE(state.capture);
    ASSERT_TRUE(state.last_error);
    EXPECT_EQ(state.last_error->kind(), AppErrorKind::Audio);
}

TEST_F(AudioStateTest, RefreshKeepsTheListsWhenTheHostCannotListAndDropsRelabelledSelections) {
    fake().devices = {input_device("line", "Line In"), output_device("sink", "Speakers")};
    AudioState state = start();
    // A copy, since the refresh works on the state's own vector.
    const auto inputs = state.inputs;

    fake().enumeration_error = HostError{StreamFaultKind::HostNotAvailable, "no server"};
    refresh_audio_devices(state);
    EXPECT_EQ(state.inputs, inputs);
    EXPECT_TRUE(state.selected_input);
    EXPECT_TRUE(state.selected_output);

    // A second "Line In" renames the first one, so its selection is gone; the output stays.
    fake().enumeration_error.reset();
    // Selections are matched on label as well as id. The id "line" is still listed, but under
    // another label, so the input selection no longer matches.
    fake().devices.push_back(input_device("line2", "Line In"));
    refresh_audio_devices(state);
    EXPECT_EQ(state.inputs.size(), 2u);
    EXPECT_FALSE(state.selected_input);
    EXPECT_EQ(state.selected_output, (AudioDevice{"Speakers", "sink", HostKind::PulseAudio}));
    EXPECT_TRUE(state.capture);  // refreshing never stops reception
    EXPECT_TRUE(state.receiver);
}

TEST(ReceiveHandleTest, ABodyThatThrowsLeavesReceptionUnavailableAndTheProcessRunning) {
    audio::CapturePath path = audio::new_capture_path(1);
    ::testing::internal::CaptureStderr();
    // Standard error is already being captured when the thread starts, because the body throws at
    // once and its message could otherwise slip out first. The exception must stay inside the
    // thread: one that leaves a std::thread's function ends the process.
    ReceiveHandle handle = ReceiveHandle::start(std::move(path.reader), 48'000, {}, false, std::nullopt,
                                                [](ReceiveEnvironment) { throw std::logic_error("broken"); });
    EXPECT_TRUE(handle.has_thread());
    // Until the thread has failed, the slot still yields snapshots, so the loop runs until a take
    // returns an error.
    while (rx::take_receive_snapshot(handle.slot()).has_value()) {
        std::this_thread::yield();
    }
    // Takes again after the loop's error: the unavailable state is lasting and is not used up by
    // reading it.
    EXPECT_EQ(to_string(rx::take_receive_snapshot(handle.slot()).error()), "reception state is unavailable");
    // The thread's failure line, then the log's line of the failure reception reports.
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(terminal.starts_with("tessaron-sstv-receive: broken\n")) << terminal;
    EXPECT_TRUE(terminal.ends_with(" reception failed: reception state is unavailable\n")) << terminal;
    // Two line ends mean the two expected lines and nothing between them, which the start and end
    // checks alone would not show.
    EXPECT_EQ(std::count(terminal.begin(), terminal.end(), '\n'), 2) << terminal;
}

}  // namespace
}  // namespace tessaron::app
