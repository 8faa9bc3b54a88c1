/*
 * Drives the ring through its writer and reader, first on one thread with exact counts and
 * contents, then with two threads running at once. The data are runs of consecutive numbers, so a
 * lost, repeated or misplaced sample shows up as a wrong value.
 */
#include "audio/sample_ring.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace tessaron::audio {
namespace {

std::vector<float> ramp(std::size_t count, float first = 0.0f) {
    std::vector<float> samples(count);
    std::iota(samples.begin(), samples.end(), first);
    return samples;
}

TEST(SampleRing, EverySlotIsUsableAndAFullRingRefusesMore) {
    auto [writer, reader] = new_sample_ring();
    EXPECT_EQ(writer.free_slots(), SAMPLE_RING_CAPACITY);

    const std::vector<float> samples = ramp(SAMPLE_RING_CAPACITY + 10);
    EXPECT_EQ(writer.push(samples), SAMPLE_RING_CAPACITY);
    EXPECT_EQ(writer.free_slots(), 0u);
    EXPECT_EQ(reader.queued(), SAMPLE_RING_CAPACITY);
    EXPECT_EQ(writer.push(samples), 0u);

    // Ten longer than the ring, so what is queued limits the pop; the untouched tail is cut off
    // before the comparison.
    std::vector<float> out(SAMPLE_RING_CAPACITY + 10);
    EXPECT_EQ(reader.pop(out), SAMPLE_RING_CAPACITY);
    out.resize(SAMPLE_RING_CAPACITY);
    EXPECT_EQ(out, ramp(SAMPLE_RING_CAPACITY));
    EXPECT_EQ(writer.free_slots(), SAMPLE_RING_CAPACITY);
}

TEST(SampleRing, PushAndPopAcrossTheEndOfTheStorageKeepOrder) {
    auto [writer, reader] = new_sample_ring();
    std::vector<float> out(SAMPLE_RING_CAPACITY);
    // Leaves the write position at 47,900 and the read position at 47,850, so the next push splits
    // into 100 samples up to slot 47,999 and 200 from slot 0, and the last pop into 150 and 200.
    ASSERT_EQ(writer.push(ramp(SAMPLE_RING_CAPACITY - 100)), SAMPLE_RING_CAPACITY - 100);
    ASSERT_EQ(reader.pop(std::span(out).first(SAMPLE_RING_CAPACITY - 150)), SAMPLE_RING_CAPACITY - 150);

    // 50 samples are queued near the end; 300 more wrap around it.
    EXPECT_EQ(writer.push(ramp(300, 1'000'000.0f)), 300u);
    EXPECT_EQ(reader.pop(std::span(out).first(350)), 350u);
    // The first push stored each position's own number, so the 50 left over start at 47,850. The
    // second ramp starts at 1,000,000 to be told apart from them.
    std::vector<float> expected = ramp(50, static_cast<float>(SAMPLE_RING_CAPACITY - 150));
    const std::vector<float> pushed = ramp(300, 1'000'000.0f);
    expected.insert(expected.end(), pushed.begin(), pushed.end());
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 350), expected);
    EXPECT_EQ(reader.queued(), 0u);
}

TEST(SampleRing, PopTakesOnlyWhatIsQueuedAndEmptyOperationsChangeNothing) {
    auto [writer, reader] = new_sample_ring();
    // The -1 filling shows that a pop leaves the buffer beyond its count untouched.
    std::vector<float> out(10, -1.0f);
    EXPECT_EQ(reader.pop(out), 0u);
    EXPECT_EQ(writer.push({}), 0u);
    EXPECT_EQ(writer.push(ramp(4, 1.0f)), 4u);
    EXPECT_EQ(reader.pop(out), 4u);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4, -1, -1, -1, -1, -1, -1}));
}

TEST(SampleRing, StorageOutlivesWhicheverSideIsDroppedFirst) {
    auto sides = new_sample_ring();
    SampleRingReader reader = std::move(sides.reader);
    {
        // Moving the writer out leaves `sides` without a share in the storage, so after this scope
        // the reader alone keeps it alive.
        SampleRingWriter writer = std::move(sides.writer);
        writer.push(ramp(3, 7.0f));
    }
    std::vector<float> out(3);
    EXPECT_EQ(reader.pop(out), 3u);
    EXPECT_EQ(out, (std::vector<float>{7, 8, 9}));
}

// A writer and a reader thread at full speed with ragged chunk sizes: every sample arrives once, in
// order. Run under ThreadSanitizer this also checks that the positions publish the copies.
TEST(SampleRing, WriterAndReaderThreadsPassEverySampleInOrder) {
    constexpr std::uint32_t TOTAL = 3'000'000;
    constexpr std::uint32_t WRAP = 1u << 24;  // floats hold integers exactly below 2^24
    auto [writer, reader] = new_sample_ring();

    std::thread producer([&writer] {
        std::minstd_rand random(1);
        std::vector<float> chunk;
        std::uint32_t next = 0;
        while (next < TOTAL) {
            // Between 1 and 3,000 samples, cut short at the end so that exactly TOTAL are sent.
            const std::uint32_t wanted =
                std::min(TOTAL - next, static_cast<std::uint32_t>(1 + random() % 3000));
            chunk.resize(wanted);
            for (std::uint32_t i = 0; i < wanted; ++i) {
                chunk[i] = static_cast<float>((next + i) % WRAP);
            }
            const std::size_t stored = writer.push(chunk);
            // A nearly full ring may take only part of the chunk; advancing by what was stored
            // makes the next chunk begin with the first refused sample.
            next += static_cast<std::uint32_t>(stored);
            if (stored == 0) {
                std::this_thread::yield();
            }
        }
    });

    std::minstd_rand random(2);
    std::vector<float> buffer(5000);
    std::uint32_t expected = 0;
    std::uint32_t mismatches = 0;
    while (expected < TOTAL) {
        const std::size_t taken = reader.pop(std::span(buffer).first(1 + random() % buffer.size()));
        for (std::size_t i = 0; i < taken; ++i, ++expected) {
            // Counted here and checked once after the join, so that a fault does not print a
            // failure per sample.
            mismatches += buffer[i] != static_cast<float>(expected % WRAP);
        }
        if (taken == 0) {
            std::this_thread::yield();
        }
    }
    // The loop above ends only after TOTAL samples have arrived, so the producer has nothing left
    // to push and the join cannot wait on a full ring.
    producer.join();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(reader.queued(), 0u);
}

}  // namespace
}  // namespace tessaron::audio
