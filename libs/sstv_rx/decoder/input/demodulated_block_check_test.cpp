/*
 * Tests the block check at the edges of its accepted ranges, in the index it reports and in its
 * range precondition. Slices of four, six and eight elements put values in the vector steps and in
 * the scalar remainder alike.
 */
#include "sstv_rx/decoder/input/demodulated_block_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/invariant.hpp"

namespace tessaron::rx {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

[[nodiscard]] std::expected<void, DecoderError> validate(std::vector<float> frequency,
                                                         std::vector<float> sync, std::size_t start,
                                                         std::size_t count) {
    return validate_demodulated_block({frequency, sync, 100}, start, count);
}

TEST(DemodulatedBlock, AcceptsFiniteNonNegativeFrequenciesAndUnitSync) {
    // −0 compares equal to 0 and so passes, and both sync bounds are inclusive. Four elements make
    // exactly one vector step with no remainder.
    EXPECT_TRUE(validate({0.0f, -0.0f, 1500.0f, 5000.0f}, {0.0f, 1.0f, 0.5f, 0.0f}, 0, 4));
}

TEST(DemodulatedBlock, ReportsTheFirstBadElementByBlockOffset) {
    struct Case {
        float frequency;
        float sync;
    };
    // Each case spoils one value of the pair and leaves the other valid, so neither check can hide
    // behind the other.
    for (const Case& bad :
         {Case{NaN, 0.0f}, Case{INF, 0.0f}, Case{-INF, 0.0f}, Case{-0.001f, 0.0f}, Case{1500.0f, 1.0001f},
          Case{1500.0f, -0.0001f}, Case{1500.0f, NaN}, Case{1500.0f, INF}}) {
        std::vector<float> frequency(8, 1900.0f);
        std::vector<float> sync(8, 0.25f);
        frequency[6] = bad.frequency;
        sync[6] = bad.sync;
        // The slice is elements 2 … 7, so element 6 is the fifth, just past the one vector step.
        // The error must name 6, not the slice position 4.
        const auto result = validate(frequency, sync, 2, 6);
        ASSERT_FALSE(result) << bad.frequency << " " << bad.sync;
        EXPECT_EQ(result.error(), DecoderError::invalid_demodulated_sample(6));
    }
}

TEST(DemodulatedBlock, StopsAtTheFirstFailureAndChecksOnlyTheSlice) {
    std::vector<float> frequency(10, 1500.0f);
    std::vector<float> sync(10, 0.0f);
    frequency[0] = NaN;  // before the slice
    sync[2 + 4] = 1.0001f;
    frequency[2 + 7] = NaN;  // later, not reached
    const auto result = validate(frequency, sync, 2, 8);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().value, 6U);
    // Elements 1 … 5 lie between the NaN at 0 and the bad sync at 6.
    EXPECT_TRUE(validate(frequency, sync, 1, 5));
}

TEST(DemodulatedBlock, SliceBeyondTheSequencesIsAProgrammingError) {
    // From start 1 the frequencies have one element left for a count of 2 while the sync values
    // have two, so only the frequency bound fails; the next line fails only the sync bound.
    EXPECT_THROW((void)validate({1.0f, 2.0f}, {0.0f, 0.0f, 0.0f}, 1, 2), base::InvariantViolation);
    EXPECT_THROW((void)validate({1.0f, 2.0f, 3.0f}, {0.0f}, 0, 2), base::InvariantViolation);
}

}  // namespace
}  // namespace tessaron::rx
