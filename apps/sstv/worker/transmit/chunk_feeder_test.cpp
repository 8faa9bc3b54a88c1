/*
 * Checks the gain and threshold helpers, then drives a ChunkFeeder by hand against a real playback
 * ring. No worker thread runs, so each push count and phase can be checked exactly.
 */
#include "worker/transmit/chunk_feeder.hpp"

#include "worker/transmit/testing/worker_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaron::app {
namespace {

TEST(ReadGain, ClampsToTheUnitIntervalWithNanAsSilence) {
    struct Case {
        float cell;
        float level;
    };
    const Case cases[] = {
        {0.5f, 0.5f},
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {-0.25f, 0.0f},
        {3.0f, 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_gain(base::AtomicFloat(c.cell)), c.level) << c.cell;
    }
}

TEST(QuarterSecondSamples, IsAQuarterOfTheRateButNeverZero) {
    EXPECT_EQ(quarter_second_samples(48'000), 12'000u);
    // 11,025 / 4 is 2,756.25, rounded down by the integer division.
    EXPECT_EQ(quarter_second_samples(11'025), 2'756u);
    // 3 / 4 is 0 in integers, which the lower bound raises to 1.
    EXPECT_EQ(quarter_second_samples(3), 1u);
}

TEST(ChunkFeeder, ScalesCountsAndSoundsOnceTheThresholdIsReached) {
    test::Playback playback(48'000);
    test::Shared shared;
    // The threshold lies between two chunks (2,048 samples) and three (3,072), so the phase is
    // still Preparing when the third chunk starts and turns Sounding only with its push.
    ChunkFeeder feeder(*playback.writer, *shared.status, 3'000);
    for (int chunk = 0; chunk < 3; ++chunk) {
        ASSERT_TRUE(feeder.chunk_pushed());
        std::fill(feeder.buffer().begin(), feeder.buffer().end(), 0.5f);
        feeder.start_chunk(SAMPLES_PER_CHUNK, 0.5f);
        EXPECT_EQ(shared.snapshot().phase, TransmitPhase::Preparing);
        EXPECT_EQ(feeder.push_pending(), SAMPLES_PER_CHUNK);
    }
    const TransmitStatus status = shared.snapshot();
    EXPECT_EQ(status.samples_written, 3 * SAMPLES_PER_CHUNK);
    EXPECT_EQ(status.phase, TransmitPhase::Sounding);
    EXPECT_EQ(playback.state->written.load(), 3 * SAMPLES_PER_CHUNK);
    // 0.5 and 0.25 are exact in binary floating point, so the scaled samples can be compared for
    // equality.
    for (float sample : playback.drain()) {
        ASSERT_EQ(sample, 0.25f);
    }
}

TEST(ChunkFeeder, PushesTheRestOfAChunkOnceTheRingHasRoom) {
    test::Playback playback(48'000);
    // Leaves 100 free slots, so the 300-sample chunk has to go in three parts: 100, then 150, then
    // 50.
    const std::vector<float> filler(audio::SAMPLE_RING_CAPACITY - 100, 0.0f);
    ASSERT_EQ(playback.writer->push(filler), filler.size());
    test::Shared shared;
    ChunkFeeder feeder(*playback.writer, *shared.status, 1);
    feeder.start_chunk(300, 1.0f);
    EXPECT_EQ(feeder.push_pending(), 100u);
    EXPECT_FALSE(feeder.chunk_pushed());
    EXPECT_EQ(feeder.push_pending(), 0u);
    std::vector<float> room(150);
    ASSERT_EQ(playback.reader->pop(room), room.size());
    EXPECT_EQ(feeder.push_pending(), 150u);
    EXPECT_EQ(feeder.push_pending(), 0u);
    // This frees another 150 slots, but only 50 samples of the chunk remain, so the next push is
    // limited by the chunk and not by the ring.
    ASSERT_EQ(playback.reader->pop(room), room.size());
    EXPECT_EQ(feeder.push_pending(), 50u);
    EXPECT_TRUE(feeder.chunk_pushed());
    EXPECT_EQ(shared.snapshot().samples_written, 300u);
    // The filler went straight through the writer, so only the feeder's 300 samples are counted
    // here.
    EXPECT_EQ(playback.state->written.load(), 300u);
}

TEST(ChunkFeeder, LeavesAnUnavailableStatusAlone) {
    test::Playback playback(48'000);
    test::Shared shared;
    // From here the feeder's update of the status is skipped, while the samples still reach the
    // ring and `written` still counts them.
    shared.status->mark_unavailable();
    ChunkFeeder feeder(*playback.writer, *shared.status, 1);
    feeder.start_chunk(SAMPLES_PER_CHUNK, 1.0f);
    EXPECT_EQ(feeder.push_pending(), SAMPLES_PER_CHUNK);
    const TransmitStatus status = shared.snapshot();
    EXPECT_EQ(status.samples_written, 0u);
    EXPECT_EQ(status.phase, TransmitPhase::Preparing);
    EXPECT_EQ(playback.state->written.load(), SAMPLES_PER_CHUNK);
}

}  // namespace
}  // namespace tessaron::app
