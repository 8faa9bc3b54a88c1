#include "sstv_rx/decoder/sync/sync_pulse.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "sstv_rx/decoder/testing/pulse_staging.hpp"

namespace tessaron::rx {
namespace {

using testing::PulseStaging;

constexpr std::uint64_t MS = 1'000'000'000;  // ps

TEST(LocateSyncPulse, FindsThePulseCentreAfterTakingOffTheLag) {
    // 48 kHz, 5 ms pulse = 240 samples starting at 2,000; the estimate comes 6 ms (288 samples) late.
    const SampleStaging staging = PulseStaging(5000).pulse(2120, 240).stage(10'000);
    EXPECT_EQ(locate_sync_pulse(staging, 5 * MS, 10'000 + 2120 + 288 + 30, 48000, 6 * MS), 10'000U + 2120);
    EXPECT_EQ(locate_sync_pulse(staging, 5 * MS, 10'000 + 2120 - 100, 48000, 0), 10'000U + 2120);
}

TEST(LocateSyncPulse, AGlidedPulseIsPlacedByItsStepIntoThePorch) {
    // A 5 ms pulse from 2,000 to 2,240 at 48 kHz after a 2,300 Hz pixel and before the 1,500 Hz
    // porch, as the demodulator gives it: each step glides over 32 samples. The lowest stretch
    // leans towards the lower porch; the step into the porch does not.
    PulseStaging samples(5000, 1900.0f);
    const auto level = [](std::size_t k) {
        const auto glide = [](double from, double to, double distance) {
            return from + (to - from) * std::clamp((distance + 16.0) / 32.0, 0.0, 1.0);
        };
        const double d = static_cast<double>(k);
        if (k < 2120) {
            return glide(2300.0, 1200.0, d - 2000.0);
        }
        return k < 2254 ? glide(1200.0, 1500.0, d - 2240.0) : glide(1500.0, 1900.0, d - 2267.0);
    };
    for (std::size_t k = 1500; k < 2600; ++k) {
        samples.frequency[k] = static_cast<float>(level(k));
    }
    EXPECT_EQ(locate_sync_pulse(samples.stage(0), 5 * MS, 2120, 48000, 0), 2120U);
}

TEST(LocateSyncPulse, RefusesZeroLengthShortWindowsAndHighMeans) {
    const SampleStaging staging = PulseStaging(5000).pulse(2120, 240).stage(0);
    EXPECT_EQ(locate_sync_pulse(staging, 0, 2120, 48000, 0), std::nullopt);
    // Far from any pulse: every stretch averages 1,900 Hz.
    EXPECT_EQ(locate_sync_pulse(staging, 5 * MS, 4000, 48000, 0), std::nullopt);
    // The window would lie wholly outside the staging.
    EXPECT_EQ(locate_sync_pulse(staging, 5 * MS, 90'000, 48000, 0), std::nullopt);
}

TEST(LocateSyncPulse, ShortPulsesSearchOneSampleStretches) {
    // 10 µs at 8 kHz is 0.08 samples: stretches of one sample, half-window 2, smoothing ±1.
    const SampleStaging staging = PulseStaging(100).pulse(51, 3).stage(0);
    EXPECT_EQ(locate_sync_pulse(staging, 10'000'000, 51, 8000, 0), 51U);
}

TEST(LocateSyncPulse, NeedsMoreThanOneStretchOfStagedSamples) {
    // 8 kHz, 1 ms: stretches of 8 samples.
    const PulseStaging samples = PulseStaging(9, 1200.0f);
    EXPECT_EQ(locate_sync_pulse(samples.stage(100, 8), MS, 104, 8000, 0), std::nullopt);
    EXPECT_EQ(locate_sync_pulse(samples.stage(100, 9), MS, 104, 8000, 0), 104U);
}

TEST(LocateSyncPulse, MeanAtTheCeilingIsRefused) {
    EXPECT_EQ(locate_sync_pulse(PulseStaging(400, 1350.0f).stage(0), MS, 200, 48000, 0), std::nullopt);
    EXPECT_EQ(locate_sync_pulse(PulseStaging(400, 1349.9f).stage(0), MS, 200, 48000, 0),
              200U - 74 + 24);  // every stretch ties: the first
}

TEST(LocateSyncPulse, EqualSmoothedSumsGoToTheEarlierStretch) {
    // Two identical 48-sample pulses (1 ms at 48 kHz) inside one window of ±74 samples, each far
    // enough from the window's edges that its smoothing is not cut short.
    const SampleStaging staging = PulseStaging(400).pulse(180, 48).pulse(240, 48).stage(0);
    EXPECT_EQ(locate_sync_pulse(staging, MS, 210, 48000, 0), 180U);
}

}  // namespace
}  // namespace tessaron::rx
