/*
 * Runs the tone worker against a playback ring that the test drains itself. The tests cover a tone
 * ended by dropping its handle, settings the oscillator refuses, and a stream that closes under
 * the worker.
 */
#include "worker/transmit/tone_worker.hpp"

#include "worker/transmit/testing/worker_test_support.hpp"
#include "worker/transmit/transmit_spawn.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaron::app {
namespace {

// Takes the writer out of `playback`, so it can be called only once for each Playback.
ToneJob tone_job(test::Playback& playback, test::Shared& shared, float level, std::uint32_t frequency) {
    return ToneJob{.writer = playback.take_writer(),
                   .gain = std::make_shared<base::AtomicFloat>(level),
                   .frequency_hz = frequency,
                   .status = shared.status,
                   .stop = shared.stop};
}

TEST(SendTone, WritesTheToneUntilStoppedThenStops) {
    test::Playback playback(48'000);
    test::Shared shared;
    auto handle = spawn_tone_worker(tone_job(playback, shared, 0.5f, TUNE_FREQUENCY_HZ));
    ASSERT_TRUE(handle.has_value());

    // Several rings' worth: the tone has no end of its own.
    std::vector<float> played;
    std::vector<float> block(4096);
    // The worker can go on only while this loop makes room, so reading five rings' worth shows
    // that it refills the ring repeatedly.
    while (played.size() < 5 * audio::SAMPLE_RING_CAPACITY) {
        const std::size_t got = playback.reader->pop(block);
        played.insert(played.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        EXPECT_NE(shared.snapshot().phase, TransmitPhase::Stopped);
    }
    EXPECT_EQ(shared.snapshot().phase, TransmitPhase::Sounding);
    handle = std::unexpected(AppError::no_output_device());  // drops the handle: stop and join

    const TransmitStatus status = shared.snapshot();
    EXPECT_EQ(status.phase, TransmitPhase::Stopped);
    EXPECT_EQ(status.total_samples, 0u);
    EXPECT_TRUE(playback.state->writer_closed.load());
    // Both counters grow by the same pushed count but at separate moments, so they are compared
    // only after the join.
    EXPECT_EQ(status.samples_written, playback.state->written.load());

    // A 1,750 Hz sine at half scale, its phase running on from sample to sample.
    const double step = 2.0 * std::numbers::pi * TUNE_FREQUENCY_HZ / 48'000.0;
    double worst = 0.0;
    for (std::size_t n = 0; n < played.size(); ++n) {
        // The oscillator's first sample is already one step into the sine, hence n + 1: sample 0
        // is sin(step) and not 0.
        const double expected = 0.5 * std::sin(step * static_cast<double>(n + 1));
        worst = std::max(worst, std::abs(played[n] - expected));
    }
    EXPECT_LT(worst, 1e-4);
}

TEST(SendTone, RefusedRateOrFrequencyFailsWithTheFilterText) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t frequency;
        const char* text;
    };
    // 24,000 Hz is exactly half of 48,000, so the first case shows that the upper limit itself is
    // refused.
    const Case cases[] = {
        {48'000, 24'000, "frequency must be finite and within the Nyquist interval"},
        {1, 0, "sample rate must be finite and positive"},
    };
    for (const Case& c : cases) {
        test::Playback playback(c.rate);
        test::Shared shared;
        // Called directly on the test's thread: a refusal returns before the loop, so nothing has
        // to set the stop flag.
        send_tone(tone_job(playback, shared, 1.0f, c.frequency));
        const TransmitStatus status = shared.snapshot();
        EXPECT_EQ(status.phase, TransmitPhase::Failed);
        ASSERT_TRUE(status.failure.has_value());
        EXPECT_EQ(to_string(*status.failure), c.text);
        EXPECT_EQ(playback.reader->queued(), 0u);
        EXPECT_TRUE(playback.state->writer_closed.load());
    }
}

TEST(SendTone, ClosedStreamEndsTheToneWithStopped) {
    test::Playback playback(48'000);
    test::Shared shared;
    auto handle = spawn_tone_worker(tone_job(playback, shared, 1.0f, TUNE_FREQUENCY_HZ));
    ASSERT_TRUE(handle.has_value());
    // Nothing drains the ring here, so Sounding must be reachable from buffered samples alone.
    ASSERT_TRUE(test::eventually([&] { return shared.snapshot().phase == TransmitPhase::Sounding; }));
    playback.state->closed.store(true);
    ASSERT_TRUE(test::eventually([&] { return shared.snapshot().phase == TransmitPhase::Stopped; }));
    // The flag is still false, so it was the closed stream that ended the loop and not a stop
    // request.
    EXPECT_FALSE(shared.stop->load());
}

}  // namespace
}  // namespace tessaron::app
