#include "sstv_rx/decoder/sync/sync_pulse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "sstv_rx/decoder/testing/pulse_staging.hpp"

namespace tessaron::rx {
namespace {

using testing::PulseStaging;

constexpr std::uint64_t MS = 1'000'000'000;  // ps

// The located centre as one position, or none.
std::optional<double> centre_of(std::optional<LocatedPulse> pulse) {
    return pulse.transform([](LocatedPulse p) { return static_cast<double>(p.sample) + p.fraction; });
}

// A whole-sample centre, as a pulse without a step into the porch is placed.
std::optional<LocatedPulse> at_sample(std::uint64_t sample) {
    return LocatedPulse{sample, 0.0};
}

TEST(LocateSyncPulse, FindsThePulseCentreAfterTakingOffTheLag) {
    // 48 kHz, 5 ms pulse = 240 samples starting at 2,000; the estimate comes 6 ms (288 samples) late.
    const SampleStaging staging = PulseStaging(5000).pulse(2120, 240).stage(10'000);
    // The step into the porch lies between samples 2,239 and 2,240; the centre half a pulse before.
    for (const auto& [near, lag] : {std::pair<std::uint64_t, std::uint64_t>{10'000 + 2120 + 288 + 30, 6 * MS},
                                    {10'000 + 2120 - 100, 0}}) {
        const auto centre = centre_of(locate_sync_pulse(staging, 5 * MS, near, 48000, lag));
        ASSERT_TRUE(centre.has_value());
        EXPECT_NEAR(*centre, 10'000 + 2119.5, 0.5);
    }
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
    const auto centre = centre_of(locate_sync_pulse(samples.stage(0), 5 * MS, 2120, 48000, 0));
    ASSERT_TRUE(centre.has_value());
    EXPECT_NEAR(*centre, 2120.0, 0.01);
}

TEST(LocateSyncPulse, PlacesAGlidedPulseToAFractionOfASample) {
    // A line seldom lasts a whole number of samples, so pulses fall anywhere between two samples;
    // placed to the sample, each mode's and each rate's pictures would be read off by their own
    // fraction. A 5 ms pulse whose steps glide over 0.6 ms, centred at every quarter sample.
    struct Case {
        std::uint32_t rate;
        double centre;
    };
    for (const Case c : {Case{48000, 2120.0}, Case{48000, 2120.25}, Case{48000, 2120.5}, Case{48000, 2120.75},
                         Case{44100, 1950.0}, Case{44100, 1950.25}, Case{44100, 1950.5}, Case{44100, 1950.75},
                         Case{11025, 500.4}}) {
        const double half = 0.0025 * c.rate;
        const double glide = 0.0006 * c.rate;
        const auto ramp = [&](double from, double to, double distance) {
            return from + (to - from) * std::clamp(distance / glide + 0.5, 0.0, 1.0);
        };
        PulseStaging samples(static_cast<std::size_t>(4 * c.centre), 1900.0f);
        for (std::size_t k = 0; k < samples.frequency.size(); ++k) {
            const double t = static_cast<double>(k) - c.centre;
            const double hz = t < 0.0 ? ramp(1900.0, 1200.0, t + half) : ramp(1200.0, 1500.0, t - half);
            samples.frequency[k] = static_cast<float>(hz);
        }
        const auto centre = centre_of(
            locate_sync_pulse(samples.stage(0), 5 * MS, static_cast<std::uint64_t>(c.centre), c.rate, 0));
        ASSERT_TRUE(centre.has_value()) << c.rate << " Hz, centre " << c.centre;
        EXPECT_NEAR(*centre, c.centre, 0.02) << c.rate << " Hz";
    }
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
    EXPECT_EQ(locate_sync_pulse(staging, 10'000'000, 51, 8000, 0), at_sample(51));
}

TEST(LocateSyncPulse, NeedsMoreThanOneStretchOfStagedSamples) {
    // 8 kHz, 1 ms: stretches of 8 samples.
    const PulseStaging samples = PulseStaging(9, 1200.0f);
    EXPECT_EQ(locate_sync_pulse(samples.stage(100, 8), MS, 104, 8000, 0), std::nullopt);
    EXPECT_EQ(locate_sync_pulse(samples.stage(100, 9), MS, 104, 8000, 0), at_sample(104));
}

TEST(LocateSyncPulse, MeanAtTheCeilingIsRefused) {
    EXPECT_EQ(locate_sync_pulse(PulseStaging(400, 1350.0f).stage(0), MS, 200, 48000, 0), std::nullopt);
    EXPECT_EQ(locate_sync_pulse(PulseStaging(400, 1349.9f).stage(0), MS, 200, 48000, 0),
              at_sample(200 - 74 + 24));  // every stretch ties: the first
}

TEST(LocateSyncPulse, EqualSmoothedSumsGoToTheEarlierStretch) {
    // Two identical 48-sample pulses (1 ms at 48 kHz) inside one window of ±74 samples, each far
    // enough from the window's edges that its smoothing is not cut short.
    const SampleStaging staging = PulseStaging(400).pulse(180, 48).pulse(240, 48).stage(0);
    const auto centre = centre_of(locate_sync_pulse(staging, MS, 210, 48000, 0));
    ASSERT_TRUE(centre.has_value());
    EXPECT_NEAR(*centre, 179.5, 0.5);
}

}  // namespace
}  // namespace tessaron::rx
