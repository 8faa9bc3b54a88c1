// Test support shared by the hosts' stream tests: running capture and playback streams whose
// callbacks are counted, and the measures that tell a captured tone from noise.
#pragma once

#include "audio/capture.hpp"
#include "audio/device_lost.hpp"
#include "audio/host/host.hpp"
#include "audio/open_playback.hpp"
#include "audio/playback.hpp"
#include "audio/testing/test_tone_feed.hpp"
#include "base/testing/eventually.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace tessaron::audio::host::testing {

using Clock = std::chrono::steady_clock;

// Power of `frequency` in `samples`, by the Goertzel recursion.
inline double goertzel_power(const std::vector<float>& samples, double frequency, double rate) {
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
    double previous = 0.0;
    double before = 0.0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    return previous * previous + before * before - coefficient * previous * before;
}

inline double rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

using base::testing::eventually;

// What a stream's callbacks did, shared with the test so it outlives the stream.
struct CallbackCounts {
    std::atomic<std::uint64_t> data{0};
    std::atomic<std::uint64_t> errors{0};
};

// A running stream with counted callbacks; the counts and the slot outlive the stream.
struct CountedStream {
    std::unique_ptr<Stream> stream;
    std::shared_ptr<DeviceLostSlot> slot = std::make_shared<DeviceLostSlot>();
    std::shared_ptr<CallbackCounts> counts = std::make_shared<CallbackCounts>();
};

// Builds a stream of `config` on `device` around `on_data` and starts it.
template <class Data>
CountedStream start_counted(const Device& device, const StreamConfig& config, const std::string& label,
                            std::move_only_function<void(const Data&)> on_data) {
    CountedStream counted;
    auto count_data = [counts = counted.counts, on_data = std::move(on_data)](const Data& data) mutable {
        counts->data.fetch_add(1);
        on_data(data);
    };
    auto count_errors = [counts = counted.counts,
                         reporter = DeviceLostReporter{label, counted.slot}](StreamFault fault) {
        counts->errors.fetch_add(1);
        on_stream_error(reporter, std::move(fault));
    };
    const StreamSettings settings{config.channels, config.sample_rate, std::nullopt, config.sample_format};
    auto stream = [&] {
        if constexpr (std::is_same_v<Data, InputData>) {
            return device.build_input_stream(settings, std::move(count_data), std::move(count_errors));
        } else {
            return device.build_output_stream(settings, std::move(count_data), std::move(count_errors));
        }
    }();
    EXPECT_TRUE(stream) << (stream ? "" : to_string(stream.error()));
    if (stream) {
        EXPECT_TRUE((*stream)->play());
        counted.stream = std::move(*stream);
    }
    return counted;
}

// Runs a stream of `direction` on `device` whose data callback throws, and expects the stream to
// end with one Backend DeviceLost event and the line "<thread_name>: broken" on standard error,
// while the process goes on.
inline void expect_throwing_callback_ends_the_stream(const Device& device, Direction direction,
                                                     const StreamConfig& config,
                                                     const std::string& thread_name) {
    ::testing::internal::CaptureStderr();
    CountedStream counted =
        direction == Direction::Input
            ? start_counted<InputData>(device, config, "broken",
                                       [](const InputData&) { throw std::runtime_error("broken"); })
            : start_counted<OutputData>(device, config, "broken",
                                        [](const OutputData&) { throw std::runtime_error("broken"); });
    const bool ended = eventually([&] { return counted.counts->errors.load() > 0; });
    counted.stream.reset();
    const std::string stderr_text = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << "no fault was reported";
    EXPECT_EQ(stderr_text, thread_name + ": broken\n");
    EXPECT_EQ(counted.counts->errors.load(), 1u);
    const auto event = counted.slot->lock([](const std::optional<DeviceLost>& lost) { return lost; });
    ASSERT_TRUE(event && *event);
    EXPECT_EQ((*event)->kind, DeviceLostKind::Backend);
}

// A capture stream on one input device, read on the test thread.
struct RunningCapture : CountedStream {
    CaptureReader reader;
    std::uint32_t rate = 0;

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

inline RunningCapture start_capture(const Host& host, const DeviceId& source) {
    const auto device = host.find_device(source);
    EXPECT_TRUE(device) << source.id;
    const StreamConfig config = device->default_config(Direction::Input).value();
    CapturePath path = new_capture_path(config.channels);
    auto on_data = std::move(*capture_callback(config.sample_format, std::move(path.writer)));
    return {start_counted<InputData>(*device, config, source.id, std::move(on_data)), std::move(path.reader),
            config.sample_rate};
}

// A playback stream on one sink whose ring stays empty: it plays silence.
inline CountedStream start_playback(const Host& host, const DeviceId& sink) {
    const auto device = host.find_device(sink);
    EXPECT_TRUE(device) << sink.id;
    const StreamConfig config = device->default_config(Direction::Output).value();
    auto [ring_writer, ring_reader] = new_sample_ring();
    auto on_data = std::move(*playback_callback(
        config.sample_format,
        PlaybackFeed{std::move(ring_reader), std::make_shared<PlaybackState>(), config.channels}));
    return start_counted<OutputData>(*device, config, sink.id, std::move(on_data));
}

// Plays a 1,750 Hz tone on `sink` through the playback path and expects it back, clean and at its
// level, on `monitor`, the sink's own monitor.
inline void expect_tone_comes_back(const Host& host, const AudioDevice& sink, const DeviceId& monitor) {
    auto opened = open_playback(host, sink);
    ASSERT_TRUE(opened) << to_string(opened.error());
    EXPECT_EQ(opened->stream.sample_rate(), 48'000u);
    RunningCapture capture = start_capture(host, monitor);
    ASSERT_TRUE(capture.stream);

    constexpr double TONE_HZ = 1'750.0;
    TestToneFeed tone_feed(opened->writer, TONE_HZ, 0.5);
    tone_feed.fill();
    opened->stream.state().active = true;
    ASSERT_TRUE(opened->stream.play());

    // A new record stream may take a moment before samples flow; look at the newest 100 ms.
    const std::size_t window = capture.rate / 10;
    std::vector<float> captured;
    std::vector<float> newest;
    const bool heard = eventually([&] {
        tone_feed.fill();
        const std::vector<float> more = capture.read_all();
        captured.insert(captured.end(), more.begin(), more.end());
        if (captured.size() < window) {
            return false;
        }
        newest.assign(captured.end() - static_cast<std::ptrdiff_t>(window), captured.end());
        // Under load the first windows may still hold gaps; wait for one at the full level.
        return rms(newest) > 0.3;
    });
    ASSERT_TRUE(heard) << "captured " << captured.size() << " samples without the tone";

    const double tone = goertzel_power(newest, TONE_HZ, capture.rate);
    for (double other : {1'200.0, 1'500.0, 2'000.0, 2'300.0}) {
        EXPECT_GT(tone, 1'000.0 * goertzel_power(newest, other, capture.rate)) << other;
    }
    EXPECT_NEAR(rms(newest), 0.5 / std::numbers::sqrt2, 0.05);
    EXPECT_GT(opened->stream.state().played.load(), 0u);
    EXPECT_EQ(take_device_lost(opened->stream.device_lost()), std::nullopt);
}

}  // namespace tessaron::audio::host::testing
