#include "sstv_rx/decoder/sync/clock_acquisition.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sstv_rx/decoder/testing/pulse_staging.hpp"

namespace tessaron::rx {
namespace {

using testing::PulseStaging;

// Robot 36 at 8 kHz: 1,200 samples per group, a 72-sample pulse centred 36 samples into it;
// chains accept 0.08 × 1,200 + 2 = 98 samples of error.
constexpr std::uint32_t RATE = 8000;
constexpr std::size_t PULSE = 72;
const sstv::RxRasterProfile ROBOT36 = *sstv::rx_raster_profile(sstv::SstvMode::Robot36);
const ClockSearchLimits LIVE{std::nullopt, 5, true};
const ClockSearchLimits FITTED{std::nullopt, 32, false};

// A staged pulse steps straight from 1,200 to 1,900 Hz after its last sample; the step crosses
// the middle, 1,350 Hz, 0.21 of a sample later, so a pulse staged about C is located at C − 0.79
// and placed a sample early by the acquisition's nearest whole samples.
PulseStaging pulses_at(const std::vector<std::size_t>& centres, std::size_t samples = 12'000) {
    PulseStaging staging(samples);
    for (std::size_t centre : centres) {
        staging.pulse(centre, PULSE);
    }
    return staging;
}

[[nodiscard]] std::expected<LineClock, DecoderError> acquire(const SampleStaging& staging,
                                                             const ClockSearchLimits& limits) {
    return acquire_line_clock(staging, ROBOT36, RATE, 0, limits);
}

bool not_acquired(const std::expected<LineClock, DecoderError>& clock) {
    return !clock && clock.error().kind == DecoderErrorKind::RasterNotAcquired;
}

TEST(AcquireLineClock, FourPulsesOneLineApartPlaceGroupZero) {
    const auto clock = acquire(pulses_at({536, 1736, 2936, 4136}).stage(50'000), LIVE);
    ASSERT_TRUE(clock);
    EXPECT_DOUBLE_EQ(clock->start, 50'000.0 + 535 - 36);
    EXPECT_DOUBLE_EQ(clock->rate, 8000.0);
}

TEST(AcquireLineClock, ThreePerfectPulsesAreNotEnough) {
    EXPECT_TRUE(not_acquired(acquire(pulses_at({536, 1736, 2936}).stage(0), LIVE)));
    EXPECT_TRUE(not_acquired(acquire(PulseStaging(5000).stage(0), LIVE)));
}

TEST(AcquireLineClock, ChainToleranceIsInclusive) {
    EXPECT_TRUE(acquire(pulses_at({536, 1736, 2936, 4136 + 98}).stage(0), LIVE));
    EXPECT_TRUE(not_acquired(acquire(pulses_at({536, 1736, 2936, 4136 + 99}).stage(0), LIVE)));
}

TEST(AcquireLineClock, FittedRateWithinEightPercent) {
    // 1,295 samples per group is 7.9 % fast, 1,297 is 8.1 %; both stay inside the chain tolerance.
    const auto accepted =
        acquire(pulses_at({536, 536 + 1295, 536 + 2 * 1295, 536 + 3 * 1295}).stage(0), FITTED);
    ASSERT_TRUE(accepted);
    EXPECT_NEAR(accepted->rate, 8000.0 * 1295 / 1200, 1e-6);
    EXPECT_NEAR(accepted->start, 535 - 36 * 1295.0 / 1200, 1e-6);
    EXPECT_TRUE(
        not_acquired(acquire(pulses_at({536, 536 + 1297, 536 + 2 * 1297, 536 + 3 * 1297}).stage(0), FITTED)));
}

TEST(AcquireLineClock, RunsOpenAtTheLastScannedSampleGiveNoPulse) {
    const PulseStaging staging = pulses_at({536, 1736, 2936, 4136});
    // The fourth sync run covers 4,100 … 4,171.
    EXPECT_TRUE(not_acquired(acquire(staging.stage(0, 4172), LIVE)));
    EXPECT_TRUE(acquire(staging.stage(0, 4173), LIVE));
    EXPECT_TRUE(not_acquired(acquire(staging.stage(0), {4172, 5, true})));
    EXPECT_TRUE(acquire(staging.stage(0), {4173, 5, true}));
}

TEST(AcquireLineClock, EqualLengthsGoToTheSmallerResidual) {
    // Two chains of four; the earlier one is ragged, the later one perfect.
    const auto clock =
        acquire(pulses_at({536, 1736 + 40, 2936, 4136, 8000, 9200, 10400, 11600}, 13'000).stage(0),
                {std::nullopt, 3, true});
    ASSERT_TRUE(clock);
    EXPECT_DOUBLE_EQ(clock->start, 7999.0 - 36);
}

TEST(AcquireLineClock, ResidualsBeyondHalfTheToleranceAreRefused) {
    // Steps of 1,200 ∓ 90 samples stay within tolerance one by one, but bend the chain.
    EXPECT_TRUE(not_acquired(
        acquire(pulses_at({536, 1646, 2756, 4046, 5336, 6626}).stage(0), {std::nullopt, 5, false})));
}

TEST(FirstPulseWhere, HalvesAsIfAscending) {
    const std::vector<std::uint64_t> sorted{1, 3, 5, 7, 9};
    const auto above_four = [](std::uint64_t p) { return p > 4; };
    EXPECT_EQ(first_pulse_where(std::span<const std::uint64_t>(sorted), 0, above_four), 2U);
    EXPECT_EQ(first_pulse_where(std::span<const std::uint64_t>(sorted), 3, above_four), 3U);
    EXPECT_EQ(first_pulse_where(std::span<const std::uint64_t>(sorted), 5, above_four), 5U);
    // Unsorted: the same halving, ending inside the range (mid 2 holds, mid 1 does not).
    const std::vector<std::uint64_t> unsorted{5, 1, 9, 3, 7};
    EXPECT_EQ(first_pulse_where(std::span<const std::uint64_t>(unsorted), 0, above_four), 2U);
    const std::vector<std::uint64_t> descending{9, 7, 5, 3, 1};
    EXPECT_EQ(first_pulse_where(std::span<const std::uint64_t>(descending), 0, above_four), 0U);
}

}  // namespace
}  // namespace tessaron::rx
