/*
 * Runs PulseHost against a server that each test starts for itself, with a null sink and its
 * monitor as the devices. The tests open streams through start_playback and start_capture, which
 * both end in start_counted; it wraps the data and error callbacks so that each call is counted.
 * The callbacks run outside the test thread, which follows them through atomic counts, the device
 * lost slot and the capture reader. Tests first wait until data flows on both streams, then unload
 * the sink, kill the server or destroy the streams, and check that the counts settle at the
 * expected values.
 */
#include "audio/host/pulse/pulse_host.hpp"

#include "audio/capture.hpp"
#include "audio/device_list.hpp"
#include "audio/device_lost.hpp"
#include "audio/host/pulse/pulse_test_server.hpp"
#include "audio/host/pulse/test_tone_feed.hpp"
#include "audio/open_playback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <type_traits>
#include <vector>

namespace tessaron::audio::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Power of `frequency` in `samples`, by the Goertzel recursion.
double goertzel_power(const std::vector<float>& samples, double frequency, double rate) {
    // For 1750 Hz at 48000 samples a second this is 2 * cos(0.229), about 1.948.
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
    double previous = 0.0;
    double before = 0.0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    // Squared magnitude, neither rooted nor divided by the sample count. It grows with the length
    // of the input, so two results compare only when taken over the same samples.
    return previous * previous + before * before - coefficient * previous * before;
}

// Root mean square level: a full sine of amplitude 0.5 gives 0.5 / sqrt(2), about 0.354. An empty
// vector gives 0 / 0, a NaN, so callers pass at least one sample.
double rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Waits up to `limit` for `done`; the time only bounds a wait that should end long before.
template <class Predicate>
bool eventually(Predicate done, Clock::duration limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        // The predicate is tested before the clock, so it runs at least once, and once more after
        // the last sleep before the wait is given up.
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// What a stream's callbacks did, shared with the test so it outlives the stream.
struct CallbackCounts {
    // Atomic because the callbacks add to them while the test thread reads them.
    std::atomic<std::uint64_t> data{0};
    std::atomic<std::uint64_t> errors{0};
};

// A running stream with counted callbacks; the counts and the slot outlive the stream.
struct CountedStream {
    // Null when the stream could not be built; tests assert on it before they go on.
    std::unique_ptr<Stream> stream;
    std::shared_ptr<DeviceLostSlot> slot = std::make_shared<DeviceLostSlot>();
    std::shared_ptr<CallbackCounts> counts = std::make_shared<CallbackCounts>();
};

// Builds a stream of `config` on `device` around `on_data` and starts it.
template <class Data>
CountedStream start_counted(const Device& device, const StreamConfig& config, const std::string& label,
                            std::move_only_function<void(const Data&)> on_data) {
    CountedStream counted;
    // The lambda holds its own reference to the counts, and is mutable because calling the
    // moved-in on_data changes it. The call is counted before the data is handled.
    auto count_data = [counts = counted.counts, on_data = std::move(on_data)](const Data& data) mutable {
        counts->data.fetch_add(1);
        on_data(data);
    };
    auto count_errors = [counts = counted.counts,
                         reporter = DeviceLostReporter{label, counted.slot}](StreamFault fault) {
        counts->errors.fetch_add(1);
        on_stream_error(reporter, std::move(fault));
    };
    // Without a buffer size the stream takes its own default of 40 ms, 1920 frames at 48000 Hz.
    const StreamSettings settings{config.channels, config.sample_rate, std::nullopt, config.sample_format};
    auto stream = [&] {
        // Decided at compile time: the branch for the other direction is discarded, so the
        // callback need not fit its signature.
        if constexpr (std::is_same_v<Data, InputData>) {
            return device.build_input_stream(settings, std::move(count_data), std::move(count_errors));
        } else {
            return device.build_output_stream(settings, std::move(count_data), std::move(count_errors));
        }
    }();
    // EXPECT and not ASSERT, since a fatal assertion can only return from a function without a
    // result. The failure shows to the caller as a null stream.
    EXPECT_TRUE(stream) << (stream ? "" : to_string(stream.error()));
    if (stream) {
        // The stream is created corked, so no data callback would come without this.
        EXPECT_TRUE((*stream)->play());
        counted.stream = std::move(*stream);
    }
    return counted;
}

// A capture stream on one input device, read on the test thread.
struct RunningCapture : CountedStream {
    CaptureReader reader;
    std::uint32_t rate = 0;

    // Takes what has arrived so far and returns, without waiting for more; the result is empty
    // when nothing is there. A block with a count of zero ends the loop.
    std::vector<float> read_all() {
        std::vector<float> samples;
        std::array<float, CAPTURE_BLOCK_SAMPLES> buffer{};
        for (CaptureBlock block; (block = read_capture_block(reader, buffer)).count > 0;) {
            samples.insert(samples.end(), buffer.begin(),
                           buffer.begin() + static_cast<std::ptrdiff_t>(block.count));
        }
        return samples;
    }
};

// Opens the named source in its default format and splits a capture path in two: the writer goes
// into the data callback, the reader stays with the test. The stream is already running when the
// reader moves into the result.
RunningCapture start_capture(const Host& host, const std::string& source) {
    const auto device = host.find_device(DeviceId{HostKind::PulseAudio, source});
    EXPECT_TRUE(device) << source;
    const StreamConfig config = device->default_config(Direction::Input).value();
    CapturePath path = new_capture_path(config.channels);
    auto on_data = std::move(*capture_callback(config.sample_format, std::move(path.writer)));
    return {start_counted<InputData>(*device, config, source, std::move(on_data)), std::move(path.reader),
            config.sample_rate};
}

// A playback stream on one sink whose ring stays empty: it plays silence.
CountedStream start_playback(const Host& host, const std::string& sink) {
    const auto device = host.find_device(DeviceId{HostKind::PulseAudio, sink});
    EXPECT_TRUE(device) << sink;
    const StreamConfig config = device->default_config(Direction::Output).value();
    // Nothing is written into this ring. The data callback still runs for each request of the
    // server, and that is what the counts need.
    auto [ring_writer, ring_reader] = new_sample_ring();
    auto on_data = std::move(*playback_callback(
        config.sample_format,
        PlaybackFeed{std::move(ring_reader), std::make_shared<PlaybackState>(), config.channels}));
    return start_counted<OutputData>(*device, config, sink, std::move(on_data));
}

// Gives each test a fresh server and a host connected to it. A fatal failure in SetUp keeps the
// test body from running, so tests may use `host` unchecked.
class PulseHostIntegration : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto failure = server.start();
        ASSERT_FALSE(failure) << *failure;
        // The first answer may take a while on a loaded machine; later connections use the probe.
        auto connected = PulseHost::connect(10s);
        ASSERT_TRUE(connected) << to_string(connected.error()) << "\n" << server.log();
        host = std::move(*connected);
    }

    // Declared before the host so that it is destroyed after it: the host lets go of its
    // connection first.
    testing::PulseTestServer server;
    std::unique_ptr<PulseHost> host;
};

TEST_F(PulseHostIntegration, ListsTheNullSinkAndItsMonitorUnderTheirLabels) {
    // A second connection, made with the default limits, now that the server has already answered
    // once.
    const auto probed = PulseHost::connect();
    ASSERT_TRUE(probed) << to_string(probed.error());

    const auto outputs = list_output_devices(**probed);
    ASSERT_TRUE(outputs);
    // Compares the whole list, so an extra or doubled device fails too. The monitor must show up
    // among the inputs only.
    EXPECT_EQ(*outputs,
              (std::vector<AudioDevice>{{"Tessaron Test Sink", "tessaron_test", HostKind::PulseAudio}}));
    const auto inputs = list_input_devices(**probed);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(*inputs, (std::vector<AudioDevice>{{"Monitor of Tessaron Test Sink", "tessaron_test.monitor",
                                                  HostKind::PulseAudio}}));

    // The default device must report the real name of the sink or source, not the server's alias
    // for it.
    EXPECT_EQ(host->default_device(Direction::Output).value()->id().value().id, "tessaron_test");
    EXPECT_EQ(host->default_device(Direction::Input).value()->id().value().id, "tessaron_test.monitor");
    // An unknown name gives null rather than some other device.
    EXPECT_EQ(host->find_device(DeviceId{HostKind::PulseAudio, "no_such_sink"}), nullptr);
}

TEST_F(PulseHostIntegration, AToneWrittenIntoTheNullSinkComesBackOnItsMonitor) {
    const AudioDevice sink{"Tessaron Test Sink", "tessaron_test", HostKind::PulseAudio};
    auto opened = open_playback(*host, sink);
    ASSERT_TRUE(opened) << to_string(opened.error());
    EXPECT_EQ(opened->stream.sample_rate(), 48'000u);
    // Capture starts before playback does, so the first samples may well be silence; the wait
    // below allows for that.
    RunningCapture capture = start_capture(*host, "tessaron_test.monitor");
    ASSERT_TRUE(capture.stream);

    constexpr double TONE_HZ = 1'750.0;
    testing::TestToneFeed tone_feed(opened->writer, TONE_HZ, 0.5);
    // Filled before play(), so that the first request already finds tone in the ring.
    tone_feed.fill();
    opened->stream.state().active = true;
    ASSERT_TRUE(opened->stream.play());

    // A new record stream may take a moment before samples flow, and the newest 100 ms may still
    // hold the tone's onset: wait until a whole window carries the tone at its level.
    const std::size_t window = capture.rate / 10;
    std::vector<float> captured;
    std::vector<float> newest;
    const bool heard = eventually([&] {
        // Topped up on each round, or the ring would run dry and silence would enter the window.
        tone_feed.fill();
        const std::vector<float> more = capture.read_all();
        captured.insert(captured.end(), more.begin(), more.end());
        if (captured.size() < window) {
            return false;
        }
        newest.assign(captured.end() - static_cast<std::ptrdiff_t>(window), captured.end());
        // The expected level is 0.354, so 0.304 to 0.404 passes. A window that is half silence has
        // about 0.25 and is refused.
        return std::abs(rms(newest) - 0.5 / std::numbers::sqrt2) < 0.05;
    });
    ASSERT_TRUE(heard) << "captured " << captured.size() << " samples without the tone at its level";

    const double tone = goertzel_power(newest, TONE_HZ, capture.rate);
    // In 100 ms each frequency makes a whole number of cycles: 175 for the tone, and 120, 150, 200
    // and 230 for these. A pure tone therefore leaks almost nothing into them, and a factor of
    // 1000 in power (30 dB) can be asked for.
    for (double other : {1'200.0, 1'500.0, 2'000.0, 2'300.0}) {
        EXPECT_GT(tone, 1'000.0 * goertzel_power(newest, other, capture.rate)) << other;
    }
    EXPECT_GT(opened->stream.state().played.load(), 0u);
    EXPECT_EQ(take_device_lost(opened->stream.device_lost()), std::nullopt);
}

// Uses a sink of its own, so that the default sink stays and the streams could have been moved to
// it. Both must end with a fault instead.
TEST_F(PulseHostIntegration, UnloadingTheSinkGivesEachStreamExactlyOneDisconnectedEvent) {
    const testing::CommandResult loaded =
        server.pactl({"load-module", "module-null-sink", "sink_name=unplugged"});
    ASSERT_EQ(loaded.status, 0) << server.log();
    CountedStream playback = start_playback(*host, "unplugged");
    RunningCapture capture = start_capture(*host, "unplugged.monitor");
    ASSERT_TRUE(playback.stream && capture.stream);
    // Data has to flow first, so that the faults come from running streams and not from their
    // setup.
    ASSERT_TRUE(eventually([&] { return playback.counts->data > 0 && capture.counts->data > 0; }));

    // pactl prints the index of the loaded module followed by a newline; unload-module needs the
    // bare number.
    std::string index = loaded.output;
    index.erase(std::remove(index.begin(), index.end(), '\n'), index.end());
    ASSERT_EQ(server.pactl({"unload-module", index}).status, 0);

    ASSERT_TRUE(eventually([&] { return playback.counts->errors > 0 && capture.counts->errors > 0; }));
    // Leaves time for a second, unwanted event to arrive before the counts are compared with one.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(playback.counts->errors.load(), 1u);
    EXPECT_EQ(capture.counts->errors.load(), 1u);
    for (DeviceLostSlot* slot : {playback.slot.get(), capture.slot.get()}) {
        const auto event = take_device_lost(*slot);
        ASSERT_TRUE(event);
        // The server's error for the lost stream becomes DeviceNotAvailable in
        // PulseStream::failure(), which arrives here as Disconnected.
        EXPECT_EQ(event->kind, DeviceLostKind::Disconnected);
        EXPECT_EQ(event->detail,
                  "The requested audio device is not available. It may have been disconnected.");
    }
    // The default sink is still there; nothing was moved onto it.
    EXPECT_TRUE(host->find_device(DeviceId{HostKind::PulseAudio, "tessaron_test"}));
}

TEST_F(PulseHostIntegration, KillingTheServerGivesOneEventPerStreamAndStopsTheCallbacks) {
    CountedStream playback = start_playback(*host, "tessaron_test");
    RunningCapture capture = start_capture(*host, "tessaron_test.monitor");
    ASSERT_TRUE(playback.stream && capture.stream);
    ASSERT_TRUE(eventually([&] { return playback.counts->data > 0 && capture.counts->data > 0; }));

    server.kill_server();
    ASSERT_TRUE(eventually([&] { return playback.counts->errors > 0 && capture.counts->errors > 0; }));
    // Taken only after both faults were seen, since data may still flow until then. From here on
    // the counts must stand still.
    const std::uint64_t played_calls = playback.counts->data;
    const std::uint64_t captured_calls = capture.counts->data;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(playback.counts->errors.load(), 1u);
    EXPECT_EQ(capture.counts->errors.load(), 1u);
    EXPECT_EQ(playback.counts->data.load(), played_calls);
    EXPECT_EQ(capture.counts->data.load(), captured_calls);
    const auto event = take_device_lost(*capture.slot);
    ASSERT_TRUE(event);
    // With the whole connection gone the fault is HostNotAvailable, so the event is Backend and
    // not Disconnected as for an unloaded sink.
    EXPECT_EQ(event->kind, DeviceLostKind::Backend);

    // The host answers with an error value from now on.
    const auto devices = host->devices();
    // The request tries to connect again, and no server is left to answer.
    ASSERT_FALSE(devices);
    EXPECT_EQ(devices.error().kind, StreamFaultKind::HostNotAvailable);
    EXPECT_FALSE(list_output_devices(*host));
}

TEST_F(PulseHostIntegration, NoCallbackRunsAfterAStreamIsDestroyed) {
    CountedStream playback = start_playback(*host, "tessaron_test");
    RunningCapture capture = start_capture(*host, "tessaron_test.monitor");
    ASSERT_TRUE(playback.stream && capture.stream);
    ASSERT_TRUE(eventually([&] { return playback.counts->data > 2 && capture.counts->data > 2; }));

    playback.stream.reset();
    capture.stream.reset();
    // Read after both destructors returned: a callback still running or starting later would raise
    // the counts during the sleep.
    const std::uint64_t played_calls = playback.counts->data;
    const std::uint64_t captured_calls = capture.counts->data;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(playback.counts->data.load(), played_calls);
    EXPECT_EQ(capture.counts->data.load(), captured_calls);
    // Destroying a stream is not a fault; its state callback is removed before it disconnects.
    EXPECT_EQ(playback.counts->errors.load(), 0u);
    EXPECT_EQ(capture.counts->errors.load(), 0u);
}

}  // namespace
}  // namespace tessaron::audio::host
