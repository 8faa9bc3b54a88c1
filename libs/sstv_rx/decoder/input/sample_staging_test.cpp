/*
 * Tests the conversion of samples to integer codes and the store that keeps them under absolute
 * indices. A helper stages consecutive whole frequencies, so each code is 16 times its value in Hz
 * and a lost or reordered sample shows at once. Small capacities make the ring wrap or grow within
 * a few samples.
 */
#include "sstv_rx/decoder/input/sample_staging.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <vector>

namespace tessaron::rx {
namespace {

template <typename T>
std::vector<T> flatten(const RingRuns<const T>& runs) {
    // The first run holds the older samples, so joining in this order restores index order.
    std::vector<T> values(runs.first.begin(), runs.first.end());
    values.insert(values.end(), runs.second.begin(), runs.second.end());
    return values;
}

// Stages frequencies 1, 2, 3, … Hz (codes 16, 32, …) with sync 0.
void stage_counting(SampleStaging& staging, std::size_t count, float first_hz) {
    std::vector<float> frequency(count);
    std::iota(frequency.begin(), frequency.end(), first_hz);
    const std::vector<float> sync(count, 0.0f);
    staging.append(frequency, sync, count);
}

TEST(SampleStaging, FrequencyCodesRoundToTheNearestSixteenthHalvesUp) {
    // 1500.03 × 16 is about 24000.48, and adding 0.5 before truncation still gives 24000; 1500.04
    // × 16 is about 24000.64 and reaches 24001.
    EXPECT_EQ(encode_frequency(1500.03f), 24000);
    EXPECT_EQ(encode_frequency(1500.04f), 24001);
    EXPECT_EQ(encode_frequency(1500.0f + 1.0f / 32.0f), 24001);  // exactly half a code
    EXPECT_EQ(encode_frequency(4095.9375f), 65535);
    // Unclamped, 4096 × 16 = 65536 would not fit in 16 bits; the clamp to 4095.9375 holds it at
    // 65535.
    EXPECT_EQ(encode_frequency(4096.0f), 65535);
    EXPECT_EQ(encode_frequency(20000.0f), 65535);
    EXPECT_EQ(encode_frequency(-0.0f), 0);
    EXPECT_EQ(encode_frequency(-5.0f), 0);
    EXPECT_EQ(encode_frequency(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_FLOAT_EQ(decode_frequency(24001), 1500.0625f);
}

TEST(SampleStaging, SyncCodesRoundToTheNearest255thHalvesUp) {
    // 0.5 × 255 = 127.5, exactly half a code, goes up to 128.
    EXPECT_EQ(encode_sync(0.5f), 128);
    EXPECT_EQ(encode_sync(1.0f), 255);
    EXPECT_EQ(encode_sync(1.5f), 255);
    // 0.0019 × 255 is about 0.48 and 0.002 × 255 is 0.51, so these two lie either side of the
    // first rounding step.
    EXPECT_EQ(encode_sync(0.0019f), 0);
    EXPECT_EQ(encode_sync(0.002f), 1);
    EXPECT_EQ(encode_sync(-1.0f), 0);
    EXPECT_FLOAT_EQ(decode_sync(128), 128.0f / 255.0f);
}

TEST(SampleStaging, AppendStagesBothStreamsAtTheirAbsoluteIndices) {
    SampleStaging staging(1000, 4);
    const std::vector<float> frequency{1500.0f, 1900.0f, 2300.0f};
    // One value more than the count passed to append; the fourth must not be staged.
    const std::vector<float> sync{0.0f, 0.5f, 1.0f, 0.75f};
    staging.append(frequency, sync, 3);
    EXPECT_EQ(staging.base(), 1000U);
    EXPECT_EQ(staging.len(), 3U);
    EXPECT_EQ(staging.end(), 1003U);
    EXPECT_EQ(flatten(*staging.frequency_runs(1000, 1003)),
              (std::vector<std::uint16_t>{24000, 30400, 36800}));
    EXPECT_EQ(flatten(*staging.sync_runs(1001, 1003)), (std::vector<std::uint8_t>{128, 255}));
    // The codes add up to 91200, and 91200 / 16 = 5700 Hz.
    EXPECT_DOUBLE_EQ(*staging.frequency_sum_hz(1000, 1003), 5700.0);
}

TEST(SampleStaging, RangeReadsOutsideTheStagedWindowYieldNone) {
    SampleStaging staging(50, 0);
    stage_counting(staging, 10, 1.0f);  // samples 50 … 59
    // The staged window is 50 ≤ k < 60, so 49 is one below it and an end of 61 is one past it.
    EXPECT_FALSE(staging.frequency_runs(49, 55));
    EXPECT_FALSE(staging.frequency_runs(55, 61));
    EXPECT_FALSE(staging.sync_runs(49, 59));
    EXPECT_FALSE(staging.frequency_sum_hz(52, 51));
    EXPECT_TRUE(staging.frequency_runs(50, 60));
    // An empty range at the end still lies in the window, so it gives empty runs rather than none.
    EXPECT_EQ(staging.frequency_runs(60, 60)->size(), 0U);
    EXPECT_EQ(*staging.frequency_sum_hz(55, 55), 0.0);
}

TEST(SampleStaging, DiscardDropsFromTheFrontOnly) {
    SampleStaging staging(100, 0);
    stage_counting(staging, 10, 1.0f);
    staging.discard_before(100);
    // A sample below the base must drop nothing; an unguarded 20 − 100 would wrap to a huge
    // unsigned count and empty the store.
    staging.discard_before(20);
    EXPECT_EQ(staging.base(), 100U);
    EXPECT_EQ(staging.len(), 10U);
    staging.discard_before(104);
    EXPECT_EQ(staging.base(), 104U);
    // Sample 100 holds 1 Hz, so sample 104 holds 5 Hz, code 80.
    EXPECT_EQ(flatten(*staging.frequency_runs(104, 106)), (std::vector<std::uint16_t>{80, 96}));
    staging.discard_before(5000);  // beyond the end: empty, base at the old end
    EXPECT_EQ(staging.len(), 0U);
    EXPECT_EQ(staging.base(), 110U);
    EXPECT_EQ(staging.end(), 110U);
}

TEST(SampleStaging, ReadsAcrossTheWrapComeAsTwoRuns) {
    SampleStaging staging(0, 8);
    stage_counting(staging, 8, 1.0f);  // fills the reserved room exactly
    // Leaves samples 6 and 7 in the last two of eight slots, with six free slots before them, so
    // the next four fit without growing.
    staging.discard_before(6);
    stage_counting(staging, 4, 9.0f);  // 9 … 12 Hz land at the front of the buffer
    // Two values run to the end of the buffer and the other four continue from its start.
    const auto runs = *staging.frequency_runs(6, 12);
    EXPECT_EQ(runs.first.size(), 2U);
    EXPECT_EQ(runs.second.size(), 4U);
    EXPECT_EQ(flatten(runs), (std::vector<std::uint16_t>{112, 128, 144, 160, 176, 192}));
    EXPECT_EQ(flatten(*staging.sync_runs(7, 10)).size(), 3U);
    EXPECT_DOUBLE_EQ(*staging.frequency_sum_hz(6, 12), 7.0 + 8 + 9 + 10 + 11 + 12);

    // Growing past the room keeps the order of what is held.
    stage_counting(staging, 20, 13.0f);
    // That append needed 26 slots, more than the eight there were, so the ring moved both runs in
    // order into a larger buffer. Samples 6 … 31 now hold 7 … 32 Hz.
    std::vector<std::uint16_t> expected;
    for (int hz = 7; hz <= 32; ++hz) {
        expected.push_back(static_cast<std::uint16_t>(hz * 16));
    }
    EXPECT_EQ(flatten(*staging.frequency_runs(6, 32)), expected);
}

TEST(SampleStaging, CopyFromKeepsTheCodesFromASample) {
    SampleStaging staging(10, 4);
    stage_counting(staging, 4, 1.0f);
    staging.discard_before(12);
    stage_counting(staging, 3, 5.0f);  // wraps
    // Samples 12 … 16 hold 3 … 7 Hz at this point, so the copy starts at 4 Hz, code 64.
    const SampleStaging tail = staging.copy_from(13);
    EXPECT_EQ(tail.base(), 13U);
    EXPECT_EQ(tail.end(), staging.end());
    EXPECT_EQ(flatten(*tail.frequency_runs(13, 17)), (std::vector<std::uint16_t>{64, 80, 96, 112}));
    // A start below the base is raised to it, here 12; one beyond the end is lowered to the end,
    // 17, and leaves an empty copy.
    EXPECT_EQ(staging.copy_from(0).base(), 12U);
    const SampleStaging beyond = staging.copy_from(99);
    EXPECT_EQ(beyond.base(), staging.end());
    EXPECT_EQ(beyond.len(), 0U);
}

}  // namespace
}  // namespace tessaron::rx
