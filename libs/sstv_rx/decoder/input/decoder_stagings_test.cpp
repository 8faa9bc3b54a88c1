/*
 * Exercises the two sample stores through their life: starting, staging, continuing, growing the
 * rebuild store alone, discarding and resuming. Most tests pair stagings that have a rebuild
 * capacity with plain ones that have none, since the missing store changes which calls succeed.
 * Refused calls are followed by checks of lengths or ends, to show that nothing was staged.
 */
#include "sstv_rx/decoder/input/decoder_stagings.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "base/invariant.hpp"

namespace tessaron::rx {
namespace {

// Twice the picture is 2000, below the capacity of 3000, so filling to the capacity also passes
// the room first set aside.
constexpr std::uint64_t PICTURE_SAMPLES = 1000;
constexpr std::size_t CAPACITY = 3000;

// Owned demodulated values with the view the stagings take.
struct Samples {
    std::vector<float> frequency;
    std::vector<float> sync;
    std::uint64_t first = 0;

    // 1900 Hz and a sync of 0 pass the value check, so a test that wants a refusal has to spoil an
    // element itself.
    Samples(std::size_t count, std::uint64_t first_sample)
        : frequency(count, 1900.0f), sync(count, 0.0f), first(first_sample) {}

    // The view borrows both vectors. A temporary Samples is fine as long as the view is used
    // within the same full expression.
    DemodulatedBlock view() const { return {frequency, sync, first}; }
};

DecoderStagings slant_stagings() {
    return DecoderStagings(PICTURE_SAMPLES, CAPACITY);
}

TEST(DecoderStagings, StartEmptyAtTheFirstSample) {
    DecoderStagings stagings = slant_stagings();
    EXPECT_EQ(stagings.rebuild_capacity(), CAPACITY);
    EXPECT_FALSE(stagings.live());
    EXPECT_FALSE(stagings.rebuild());
    EXPECT_FALSE(stagings.staged_end());
    EXPECT_EQ(stagings.rebuild_staged(), 0U);
    // Asking for the live staging before a start is a programming error, so it throws instead of
    // returning a DecoderError.
    EXPECT_THROW((void)stagings.live_checked(), base::InvariantViolation);

    stagings.start(777);
    EXPECT_EQ(stagings.live()->base(), 777U);
    EXPECT_EQ(stagings.live()->len(), 0U);
    EXPECT_EQ(stagings.rebuild()->base(), 777U);
    EXPECT_EQ(stagings.staged_end(), 777U);

    DecoderStagings plain(PICTURE_SAMPLES, std::nullopt);
    plain.start(5);
    EXPECT_EQ(plain.live()->base(), 5U);
    EXPECT_FALSE(plain.rebuild());
    EXPECT_FALSE(plain.rebuild_capacity());
}

TEST(DecoderStagings, StageStartsBothAndRefusesToPassTheRebuildCapacity) {
    DecoderStagings stagings = slant_stagings();
    // One sample longer than the capacity, so the same block serves for the refusal, the exact fit
    // and the plain stagings.
    const Samples block(CAPACITY + 1, 500);
    ASSERT_TRUE(stagings.stage(block.view(), 0, 1));
    EXPECT_EQ(stagings.live()->base(), 500u);
    EXPECT_EQ(stagings.rebuild()->base(), 500u);
    EXPECT_EQ(stagings.staged_end(), 501u);
    // 1 held plus 3000 is one too many. The live staging must stay at 1 sample as well, although
    // it has no limit of its own.
    EXPECT_EQ(stagings.stage(block.view(), 1, CAPACITY).error(),
              DecoderError::staging_capacity_exceeded(CAPACITY));
    EXPECT_EQ(stagings.live()->len(), 1u);
    EXPECT_EQ(stagings.staged_end(), 501u);
    // 1 + 2999 fills the capacity exactly, and the end becomes 500 + 3000 = 3500.
    ASSERT_TRUE(stagings.stage(block.view(), 1, CAPACITY - 1).has_value());
    EXPECT_EQ(stagings.staged_end(), 500 + CAPACITY);
    EXPECT_EQ(stagings.rebuild_staged(), CAPACITY);
    EXPECT_EQ(stagings.live()->len(), CAPACITY);

    // Without slant correction there is no capacity to pass.
    DecoderStagings plain(PICTURE_SAMPLES, std::nullopt);
    ASSERT_TRUE(plain.stage(block.view(), 0, CAPACITY + 1));
    EXPECT_EQ(plain.live()->len(), CAPACITY + 1);
    EXPECT_EQ(plain.rebuild_staged(), 0U);

    Samples bad(10, 0);
    // A frequency below zero is invalid. The error gives its offset, 3, and the failed call must
    // not start the stagings.
    bad.frequency[3] = -1.0f;
    DecoderStagings fresh = slant_stagings();
    EXPECT_EQ(fresh.stage(bad.view(), 0, 10).error(), DecoderError::invalid_demodulated_sample(3));
    EXPECT_FALSE(fresh.live());
    // The block starts one below the maximum and staging begins at element 1, so the sample sits
    // on the maximum itself and its end would wrap.
    const Samples last(2, std::numeric_limits<std::uint64_t>::max() - 1);
    EXPECT_EQ(fresh.stage(last.view(), 1, 1).error(), DecoderError{DecoderErrorKind::SamplePositionOverflow});
}

TEST(DecoderStagings, ABlockMustFollowTheStagedEnd) {
    DecoderStagings stagings = slant_stagings();
    EXPECT_TRUE(stagings.check_continuation(Samples(10, 123).view()));  // anything before the first
    // Samples 100 to 109 are staged, so the next block has to start at 110; 111 leaves a gap of
    // one.
    ASSERT_TRUE(stagings.stage(Samples(10, 100).view(), 0, 10));
    EXPECT_TRUE(stagings.check_continuation(Samples(10, 110).view()));
    EXPECT_EQ(stagings.check_continuation(Samples(10, 111).view()).error(),
              DecoderError::demodulated_gap(110, 111));
    // The start position is the right one, so the length difference alone causes the refusal.
    Samples uneven(10, 110);
    uneven.sync.pop_back();
    EXPECT_EQ(stagings.check_continuation(uneven.view()).error(),
              DecoderError{DecoderErrorKind::DemodulatedLengthMismatch});

    DecoderStagings fresh = slant_stagings();
    // Nothing is staged yet, so the gap check is passed over and the overflow check answers: 10
    // samples do not fit in the 5 positions left.
    EXPECT_EQ(
        fresh.check_continuation(Samples(10, std::numeric_limits<std::uint64_t>::max() - 5).view()).error(),
        DecoderError{DecoderErrorKind::SamplePositionOverflow});
}

TEST(DecoderStagings, AppendRebuildGrowsTheRebuildStagingOnlyWithinItsRoom) {
    DecoderStagings stagings = slant_stagings();
    ASSERT_TRUE(stagings.stage(Samples(100, 0).view(), 0, 100));
    const Samples tail(50, 100);
    ASSERT_TRUE(stagings.append_rebuild(tail.view()).has_value());
    EXPECT_EQ(stagings.rebuild()->len(), 150U);
    EXPECT_EQ(stagings.live()->len(), 100U);
    // The staged end follows the rebuild staging to 150 while the live one still ends at 100.
    EXPECT_EQ(stagings.staged_end(), 150U);
    // The same tail a second time starts at 100, behind the new end, which counts as a gap too.
    EXPECT_EQ(stagings.append_rebuild(tail.view()).error(), DecoderError::demodulated_gap(150, 100));

    // 2851 samples on top of 150 make 3001, one over the capacity; further down, 2850 fit exactly.
    const Samples too_long(CAPACITY - 150 + 1, 150);
    EXPECT_EQ(stagings.append_rebuild(too_long.view()).error(),
              DecoderError::staging_capacity_exceeded(CAPACITY));
    EXPECT_EQ(stagings.rebuild()->len(), 150U);
    Samples bad(10, 150);
    // Sync strength may not exceed 1.
    bad.sync[2] = 2.0f;
    EXPECT_EQ(stagings.append_rebuild(bad.view()).error(), DecoderError::invalid_demodulated_sample(2));
    const Samples fits(CAPACITY - 150, 150);
    EXPECT_TRUE(stagings.append_rebuild(fits.view()).has_value());
    EXPECT_EQ(stagings.rebuild_staged(), CAPACITY);

    DecoderStagings plain(PICTURE_SAMPLES, std::nullopt);
    ASSERT_TRUE(plain.stage(Samples(100, 0).view(), 0, 100));
    // The block follows on correctly at 100, so the check reached is the one for a missing rebuild
    // staging.
    EXPECT_EQ(plain.append_rebuild(Samples(50, 100).view()).error(),
              DecoderError{DecoderErrorKind::StagingDisabled});
}

TEST(DecoderStagings, DiscardingAndResumingTheLiveStaging) {
    DecoderStagings stagings = slant_stagings();
    ASSERT_TRUE(stagings.stage(Samples(100, 0).view(), 0, 100));
    // Trimming the live staging alone leaves the rebuild one whole, which is what allows the later
    // resume.
    stagings.discard_live_before(40);
    EXPECT_EQ(stagings.live()->base(), 40U);
    EXPECT_EQ(stagings.rebuild()->base(), 0U);
    stagings.discard_before(20);  // below the live base: the live staging keeps what it has
    EXPECT_EQ(stagings.live()->base(), 40U);
    EXPECT_EQ(stagings.rebuild()->base(), 20U);
    // The live base moves back from 40 to 30, because samples 20 to 99 are still in the rebuild
    // staging.
    stagings.resume_live_from(30);
    EXPECT_EQ(stagings.live()->base(), 30U);
    EXPECT_EQ(stagings.live()->end(), 100U);
    EXPECT_EQ(stagings.rebuild()->base(), 20U);

    DecoderStagings plain(PICTURE_SAMPLES, std::nullopt);
    // Nothing has been staged, so there is no live staging to trim.
    EXPECT_THROW(plain.discard_before(10), base::InvariantViolation);
    ASSERT_TRUE(plain.stage(Samples(100, 0).view(), 0, 100));
    plain.discard_before(10);
    EXPECT_EQ(plain.live()->base(), 10U);
    // The live staging exists by now; it is the absent rebuild staging that makes this throw.
    EXPECT_THROW(plain.resume_live_from(10), base::InvariantViolation);
}

}  // namespace
}  // namespace tessaron::rx
