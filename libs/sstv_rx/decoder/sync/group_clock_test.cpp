/*
 * Checks the clock arithmetic on whole-number cases worked out by hand, mostly at 8 kHz, where a
 * millisecond is eight samples. Each case builds a GroupClock from a mode's raster profile and
 * passes it a LineClock, an empty staging that supplies just a base position, or both. No audio is
 * decoded, so the results follow from the profile, the clock and that base alone. Failures are
 * compared by error kind, since callers receive them as values.
 */
#include "sstv_rx/decoder/sync/group_clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace tessaron::rx {
namespace {

constexpr std::uint32_t RATE = 8000;

// The profile is dereferenced unchecked, so `mode` must be one that has a raster profile.
GroupClock groups_of(sstv::SstvMode mode, std::uint32_t rate = RATE) {
    return GroupClock(mode, *sstv::rx_raster_profile(mode), rate);
}

TEST(GroupClock, CountsGroupsAndTheSamplesOfFiveForASearch) {
    EXPECT_EQ(groups_of(sstv::SstvMode::Martin1).group_count(), 256u);
    EXPECT_EQ(groups_of(sstv::SstvMode::Pd120).group_count(), 248u);  // two lines a group
    // 5 × 446.446 ms at 8 kHz is 17,857.84 samples.
    EXPECT_EQ(groups_of(sstv::SstvMode::Martin1).acquisition_samples(), 17'858u);
}

TEST(GroupClock, AfterVisStartsAtTheFirstStagedSampleAfterTheScottiePrefix) {
    // Base 4,000 and room for no samples: the start comes from the base alone.
    const SampleStaging live(4000, 0);
    EXPECT_EQ(groups_of(sstv::SstvMode::Martin1).after_vis(live), (LineClock{4000.0, RATE}));
    EXPECT_EQ(groups_of(sstv::SstvMode::Scottie1).after_vis(live), (LineClock{4072.0, RATE}));  // 9 ms
}

TEST(GroupClock, TheFirstStagedGroupSkipsOneWhoseFirstPixelIsGone) {
    const GroupClock martin = groups_of(sstv::SstvMode::Martin1);
    const SampleStaging live(1000, 0);
    const sstv::ScanSlot first = sstv::rx_raster_profile(sstv::SstvMode::Martin1)->scans[0];
    // Group 0's first pixel starts 3 samples before the staging.
    const double start = 1000.0 - samples_in(first.start, RATE) - 3.0;
    EXPECT_EQ(martin.first_staged_group({start, RATE}, live), 1u);
    // Moved 3 samples later, the pixel begins exactly at the base, 1,000, which still counts as
    // staged.
    EXPECT_EQ(martin.first_staged_group({start + 3.0, RATE}, live), 0u);

    const GroupClock pd = groups_of(sstv::SstvMode::Pd120);
    EXPECT_EQ(pd.first_staged_group({500.0, RATE}, live), 1u);
    EXPECT_EQ(pd.first_staged_group({-1e9, RATE}, live).error(),
              DecoderError{DecoderErrorKind::SamplePositionOverflow});
    // 248 groups of about 0.51 s end near sample 1,009,000, long before this base, so no group is
    // left.
    EXPECT_EQ(pd.first_staged_group({0.0, RATE}, SampleStaging(10'000'000, 0)).error(),
              DecoderError{DecoderErrorKind::RasterNotAcquired});
}

TEST(PixelWindow, MiddleOfThePixelOrTheNearestSingleSample) {
    const GroupClock martin = groups_of(sstv::SstvMode::Martin1);
    // Pixel 10 of a 320 ms scan at 0 in group 0: 10 … 11 ms, samples 180 … 188 at 8 kHz.
    EXPECT_EQ(martin.pixel_window({100.0, RATE}, 0, 0, 320'000'000'000, 10), (SampleWindow{182, 187}));
    // A 1 ms pixel at 1 kHz is one sample long; the trimmed window is empty, so the sample nearest
    // the middle (a tie: the lower) is read.
    EXPECT_EQ(martin.pixel_window({10.0, 1000.0}, 0, 0, 320'000'000'000, 0), (SampleWindow{10, 11}));
    EXPECT_EQ(martin.pixel_window({10.1, 1000.0}, 0, 0, 320'000'000'000, 0),
              (SampleWindow{11, 12}));  // middle 10.6
}

TEST(PixelWindow, ClockArithmeticErrors) {
    const GroupClock martin = groups_of(sstv::SstvMode::Martin1);
    // The group number fits 64 bits, but its product with the line period in picoseconds does not.
    EXPECT_EQ(martin.pixel_window({0.0, RATE}, UINT64_MAX / 1000, 0, 1000, 0).error().kind,
              DecoderErrorKind::TimeOverflow);
    EXPECT_EQ(martin.pixel_window({-1000.0, 8000.0}, 0, 0, 1000, 0).error().kind,
              DecoderErrorKind::SamplePositionOverflow);
    // Group 1 makes the time non-zero; about 0.446 s at this rate is far beyond 2^64 samples.
    EXPECT_EQ(martin.pixel_window({0.0, 1e300}, 1, 0, 1000, 0).error().kind,
              DecoderErrorKind::SamplePositionOverflow);
    // Negative zero compares equal to zero, so it must pass the check that refuses negative
    // positions.
    EXPECT_TRUE(martin.pixel_window({-0.0, 8000.0}, 0, 0, 320'000'000'000, 0));
}

TEST(PixelWindow, TheLastPixelOfAGroupAndNoneBeyondThePicture) {
    const GroupClock martin = groups_of(sstv::SstvMode::Martin1);
    const sstv::ScanSlot last = *sstv::last_scan_segment(*sstv::rx_raster_profile(sstv::SstvMode::Martin1));
    const LineClock clock{0.0, RATE};
    EXPECT_EQ(martin.last_pixel_window(clock, 3),
              martin.pixel_window(clock, 3, last.start, last.length, 319));
    // Groups run from 0 to 255; asking for 256 gives a successful result holding no window, not an
    // error.
    EXPECT_EQ(martin.last_pixel_window(clock, 256), std::nullopt);
}

}  // namespace
}  // namespace tessaron::rx
