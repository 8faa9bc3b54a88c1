#include "sstv_rx/decoder/rebuild/rebuild.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tessaron::rx {
namespace {

constexpr std::uint32_t RATE = 48000;
const sstv::RxRasterProfile MARTIN1 = *sstv::rx_raster_profile(sstv::SstvMode::Martin1);

Rebuild martin_rebuild() {
    return Rebuild(sstv::SstvMode::Martin1, MARTIN1, RATE, sync_lag_ps(sstv::SstvMode::Martin1));
}

// Confident pulses of groups 0 … groups − 1 of a picture sent `ppm` fast.
std::vector<SyncObservation> pulses(std::uint64_t groups, double ppm) {
    const double period = samples_in(MARTIN1.line_period_ps, RATE * (1.0 + ppm * 1e-6));
    std::vector<SyncObservation> found;
    for (std::uint64_t g = 0; g < groups; ++g) {
        const auto sample =
            static_cast<std::uint64_t>(std::llround(1000.0 + static_cast<double>(g) * period));
        found.push_back({g, sample, sample, 1.0f, 0.5f, {}});
    }
    return found;
}

TEST(LiveRefitPlan, ThresholdShrinksWithTheGroupsDecoded) {
    // 300 ppm is below the 400 ppm threshold at group 8 and above the 200 ppm one at group 16.
    Rebuild rebuild = martin_rebuild();
    EXPECT_FALSE(rebuild.plan_live(pulses(7, 300.0), RATE, 7));  // nothing before group 8
    EXPECT_FALSE(rebuild.plan_live(pulses(8, 300.0), RATE, 8));
    const auto refit = rebuild.plan_live(pulses(16, 300.0), RATE, 16);
    ASSERT_TRUE(refit);
    EXPECT_NEAR(refit->rate / RATE - 1.0, 300e-6, 20e-6);
    // A clock already at the picture's rate needs none.
    EXPECT_FALSE(martin_rebuild().plan_live(pulses(16, 300.0), RATE * (1.0 + 300e-6), 16));
    // Too few pulses give no fit.
    EXPECT_FALSE(martin_rebuild().plan_live(pulses(5, 300.0), RATE, 16));
}

TEST(LiveRefitPlan, AtMostOnceInEightGroups) {
    Rebuild rebuild = martin_rebuild();
    ASSERT_TRUE(rebuild.plan_live(pulses(16, 300.0), RATE, 16));
    rebuild.refined(16);
    for (std::uint64_t next = 17; next < 24; ++next) {
        EXPECT_FALSE(rebuild.plan_live(pulses(next, 300.0), RATE, next)) << next;
    }
    EXPECT_TRUE(rebuild.plan_live(pulses(24, 300.0), RATE, 24));
    // A count behind the last refinement is no spacing either.
    rebuild.refined(40);
    EXPECT_FALSE(rebuild.plan_live(pulses(30, 300.0), RATE, 30));
}

TEST(LiveRefitPlan, TheMeanOfTheRecentFitsDecides) {
    // Two fits at 100 ppm and one at 500 ppm: their mean of 233 ppm passes the 200 ppm threshold
    // at group 16, where 100 ppm alone would not.
    EXPECT_FALSE(martin_rebuild().plan_live(pulses(16, 100.0), RATE, 16));
    Rebuild averaged = martin_rebuild();
    EXPECT_FALSE(averaged.plan_live(pulses(8, 100.0), RATE, 8));
    EXPECT_FALSE(averaged.plan_live(pulses(12, 100.0), RATE, 12));  // 100 ppm < 266
    const auto refit = averaged.plan_live(pulses(16, 500.0), RATE, 16);
    ASSERT_TRUE(refit);
    EXPECT_NEAR(refit->rate / RATE - 1.0, (100e-6 + 100e-6 + 500e-6) / 3.0, 20e-6);
}

TEST(CoveredGroups, TheLeadingGroupsWhoseEdgesAreStaged) {
    const Rebuild rebuild = martin_rebuild();
    const LineClock clock{0.0, RATE};
    // Four groups and a half of Martin 1 at 48 kHz.
    SampleStaging staging(0, 0);
    const std::vector<float> samples(static_cast<std::size_t>(4.5 * samples_in(MARTIN1.line_period_ps, RATE)),
                                     1500.0f);
    staging.append(samples, std::vector<float>(samples.size(), 0.0f), samples.size());
    EXPECT_EQ(rebuild.covered_groups(staging, clock, 10), 4u);
    EXPECT_EQ(rebuild.covered_groups(staging, clock, 3), 3u);
    EXPECT_EQ(rebuild.covered_groups(staging, {1e9, RATE}, 10), 0u);
}

TEST(RebuildPlan, WithoutPulsesThereIsNoClock) {
    SampleStaging staging(0, 0);
    const std::vector<float> samples(200'000, 1500.0f);
    staging.append(samples, std::vector<float>(samples.size(), 0.0f), samples.size());
    EXPECT_EQ(martin_rebuild().plan_after_complete(staging, {0.0, RATE}, false).error().kind,
              DecoderErrorKind::RasterNotAcquired);
}

}  // namespace
}  // namespace tessaron::rx
