#include "sstv_rx/decoder/sync/sync_track.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "sstv_rx/decoder/testing/pulse_staging.hpp"

namespace tessaron::rx {
namespace {

using Deviation = std::optional<std::int64_t>;
constexpr Deviation MISS = std::nullopt;

struct Scored {
    std::vector<TrackVerdict> verdicts;
    SyncTrackState state;
};

// Scores one deviation (or miss) per group, from group 0 on, stopping at the first stop.
Scored score(const std::vector<Deviation>& groups, bool stop_on_loss = true) {
    Scored scored;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        scored.verdicts.push_back(
            score_sync_group(scored.state, g, groups[g], groups[g].has_value(), {true, stop_on_loss}));
        if (scored.verdicts.back().stop) {
            break;
        }
    }
    return scored;
}

std::vector<Deviation> hits(std::size_t count, std::int64_t deviation = 0) {
    return std::vector<Deviation>(count, deviation);
}

std::vector<Deviation> operator+(std::vector<Deviation> a, const std::vector<Deviation>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SyncTrackerScore, EightMissesAfterTheFirstEightGroupsStop) {
    const Scored stopped = score(hits(8) + std::vector<Deviation>(8, MISS));
    ASSERT_EQ(stopped.verdicts.size(), 16u);
    EXPECT_TRUE(stopped.verdicts.back().stop);
    EXPECT_EQ(stopped.state.loss_score, 8);

    // Seven are not enough, and misses among the first eight groups are not scored.
    const Scored seven = score(std::vector<Deviation>(8, MISS) + std::vector<Deviation>(7, MISS) + hits(1));
    EXPECT_EQ(seven.verdicts.size(), 16u);
    for (const TrackVerdict& verdict : seven.verdicts) {
        EXPECT_FALSE(verdict.stop);
    }
    EXPECT_EQ(seven.state.loss_score, 5);
    EXPECT_EQ(seven.state.tracked_groups, 16u);
}

TEST(SyncTrackerScore, AlternatingHitsAndMissesNeverStop) {
    std::vector<Deviation> groups;
    for (int g = 0; g < 1000; ++g) {
        groups.push_back(g % 2 == 0 ? Deviation(0) : MISS);
    }
    const Scored scored = score(groups);
    EXPECT_EQ(scored.verdicts.size(), 1000u);
    EXPECT_LE(scored.state.loss_score, 1);
}

TEST(SyncTrackerScore, HitsWinBackTwoAndLossesNeedStopOnLoss) {
    const Scored scored =
        score(hits(8) + std::vector<Deviation>(7, MISS) + hits(2) + std::vector<Deviation>(4, MISS));
    EXPECT_EQ(scored.state.loss_score, 7);  // 7 − 4 + 4
    EXPECT_FALSE(scored.verdicts.back().stop);
    const Scored kept = score(hits(8) + std::vector<Deviation>(300, MISS), false);
    EXPECT_EQ(kept.verdicts.size(), 308u);
    EXPECT_EQ(kept.state.loss_score, 255);
}

TEST(SyncTrackerScore, ThreeAgreeingHitsShiftTheClock) {
    struct Case {
        std::vector<Deviation> deviations;
        Deviation shift;
    };
    const Case cases[] = {
        {{3, 4, 3}, 3},             // 10 ÷ 3, truncated
        {{-3, -4, -3}, -3},         // towards zero
        {{1, 1, 2}, std::nullopt},  // a mean of 1 is too small
        {{2, 5, 3}, std::nullopt},  // more than 2 apart
        {{-2, -2, -2}, -2},
        {{3, MISS, 3, 3}, std::nullopt},  // a miss forgets the deviations
        {{7, 3, 4, 3}, 3},                // the oldest drops out
    };
    for (const Case& c : cases) {
        const Scored scored = score(c.deviations);
        for (std::size_t g = 0; g + 1 < scored.verdicts.size(); ++g) {
            EXPECT_EQ(scored.verdicts[g].shift, std::nullopt);
        }
        EXPECT_EQ(scored.verdicts.back().shift, c.shift);
        if (c.shift) {
            EXPECT_TRUE(scored.state.deviations.empty());
            EXPECT_EQ(scored.state.last_shift_group, c.deviations.size() - 1);
        }
    }
}

// A clock that started hundreds of samples off shows in noisy hits that scatter by tens of samples:
// from the gross deviation on, three hits need only agree within a quarter of their mean.
TEST(SyncTrackerScore, GrossDeviationsShiftWithinAQuarterOfTheirMean) {
    struct Case {
        std::vector<Deviation> deviations;
        Deviation shift;
    };
    const Case cases[] = {
        {{-400, -380, -420}, -400},
        {{-400, -300, -420}, std::nullopt},  // 120 apart, more than a quarter of 373
        {{110, 130, 120}, 120},
        {{60, 80, 70}, std::nullopt},  // below the gross deviation: within 2 samples as ever
        {{-3, -4, -3}, -3},
    };
    for (const Case& c : cases) {
        SyncTrackState state;
        TrackVerdict last;
        for (std::size_t g = 0; g < c.deviations.size(); ++g) {
            last = score_sync_group(state, g, c.deviations[g], true, {true, true, 100});
        }
        EXPECT_EQ(last.shift, c.shift);
    }
}

// In deep noise the decoder counts a group as shown when the recent sites show sync, hit or not.
TEST(SyncTrackerScore, ShownGroupsWithoutAHitKeepThePicture) {
    SyncTrackState state;
    for (std::uint64_t g = 0; g < 100; ++g) {
        EXPECT_FALSE(score_sync_group(state, g, MISS, true, {true, true}).stop);
    }
    EXPECT_EQ(state.loss_score, 0);
}

// The best of the five sites over the held groups: a pulse the clock has drifted half a pulse off
// still shows, scattered readings are averaged, and noise alone does not.
TEST(SyncPresence, TheBestSiteAveragedOverTheRecentGroups) {
    struct Case {
        const char* what;
        std::vector<SiteContrasts> groups;
        bool present;
    };
    const std::vector<SiteContrasts> drifted(8, SiteContrasts{0.0f, 0.0f, 0.02f, 0.05f, 0.3f});
    std::vector<SiteContrasts> scattered;
    for (int g = 0; g < 8; ++g) {
        scattered.push_back(SiteContrasts{0.0f, 0.0f, g % 2 == 0 ? 0.3f : 0.0f, 0.0f, 0.0f});
    }
    const Case cases[] = {
        {"nothing measured", {}, false},
        {"half a pulse late", drifted, true},
        {"every other pulse", scattered, true},
        {"noise alone", std::vector<SiteContrasts>(8, SiteContrasts{0.12f, 0.05f, 0.0f, -0.05f, 0.12f}),
         false},
        {"the oldest of nine drops out",
         [] {
             std::vector<SiteContrasts> g(1, SiteContrasts{0.0f, 0.0f, 8.0f, 0.0f, 0.0f});
             g.insert(g.end(), 8, SiteContrasts{});
             return g;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncTrackState state;
        for (const SiteContrasts& sites : c.groups) {
            state.site_contrasts.push(sites);
        }
        EXPECT_EQ(sync_present(state), c.present);
    }
}

TEST(SyncTrackerScore, ShiftsAtMostOnceInSixGroups) {
    const Scored scored = score(hits(10, 3));
    std::vector<std::size_t> shifted;
    for (std::size_t g = 0; g < scored.verdicts.size(); ++g) {
        if (scored.verdicts[g].shift) {
            shifted.push_back(g);
        }
    }
    EXPECT_EQ(shifted, (std::vector<std::size_t>{2, 8}));
}

TEST(SyncTrackerScore, WithoutTrackingNothingShifts) {
    SyncTrackState state;
    for (std::uint64_t g = 0; g < 5; ++g) {
        EXPECT_EQ(score_sync_group(state, g, 5, true, {false, true}).shift, std::nullopt);
    }
    EXPECT_TRUE(state.deviations.empty());
}

TEST(SyncTrackerRestart, DropsTheDeviationsAndTheShiftSpacing) {
    const sstv::RxRasterProfile profile = *sstv::rx_raster_profile(sstv::SstvMode::Martin1);
    SyncTracker tracker(profile, 8000, DETECTOR_SYNC_LAG_PS, true, true);
    testing::PulseStaging pulses(4000);
    const SampleStaging live = pulses.stage(0);
    ASSERT_TRUE(tracker.track(live, {0.0, 8000.0}, 0, false));
    tracker.restart_deviations();
    EXPECT_TRUE(tracker.state().deviations.empty());
    EXPECT_FALSE(tracker.state().last_shift_group);
    EXPECT_EQ(tracker.state().tracked_groups, 1u);  // the scores stay
}

// The tracker of a Martin 1 picture at 8 kHz under a clock from sample 0, with sync pulses staged
// at `offset` samples from where the clock expects them, in every group but the missing ones.
struct TrackedPulses {
    sstv::RxRasterProfile profile = *sstv::rx_raster_profile(sstv::SstvMode::Martin1);
    SyncTracker tracker{profile, 8000, sync_lag_ps(sstv::SstvMode::Martin1), true, true};
    SampleStaging live{0, 0};
    LineClock clock{0.0, 8000.0};
    std::vector<TrackVerdict> verdicts;

    // A pulse staged about C is located at C − 0.79, in sample C − 1: its step straight into
    // 1,900 Hz crosses the middle, 1,350 Hz, 0.21 of a sample after its last sample.
    TrackedPulses(std::int64_t offset, std::uint64_t groups, const std::vector<std::uint64_t>& missing = {},
                  float strength = 1.0f) {
        const double period = samples_in(profile.line_period_ps, 8000.0);
        const auto length = static_cast<std::size_t>(std::llround(samples_in(profile.sync_length, 8000.0)));
        const auto lag =
            static_cast<std::size_t>(std::llround(samples_in(sync_lag_ps(sstv::SstvMode::Martin1), 8000.0)));
        testing::PulseStaging pulses(static_cast<std::size_t>(period * static_cast<double>(groups + 1)));
        for (std::uint64_t g = 0; g < groups; ++g) {
            if (std::find(missing.begin(), missing.end(), g) != missing.end()) {
                continue;
            }
            const double centre = static_cast<double>(g) * period + samples_in(profile.sync_centre, 8000.0);
            pulses.pulse(static_cast<std::size_t>(std::floor(centre) + static_cast<double>(offset)), length,
                         lag, strength);
        }
        live = pulses.stage(0);
    }

    // Tracks groups from verdicts.size() to count − 1 as the decoder does before decoding each:
    // a shift or a nudge moves the clock, a stop ends the picture.
    void track(std::uint64_t count, bool deep_noise = false) {
        for (std::uint64_t g = verdicts.size(); g < count && !stopped(); ++g) {
            const auto verdict = tracker.track(live, clock, g, deep_noise);
            ASSERT_TRUE(verdict.has_value());
            verdicts.push_back(*verdict);
            clock.start += verdict->shift ? static_cast<double>(*verdict->shift) : verdict->nudge;
        }
    }

    bool stopped() const { return !verdicts.empty() && verdicts.back().stop; }

    std::vector<std::pair<std::size_t, std::int64_t>> shifts() const {
        std::vector<std::pair<std::size_t, std::int64_t>> found;
        for (std::size_t g = 0; g < verdicts.size(); ++g) {
            if (verdicts[g].shift) {
                found.emplace_back(g, *verdicts[g].shift);
            }
        }
        return found;
    }
};

// Pulses 12 samples (1.5 ms) late lie beyond the first pulse's reach; they are found 11 whole
// samples late.
TEST(TrackGroupSync, ShiftsTheClockOntoLatePulses) {
    TrackedPulses tracked(12, 12);
    tracked.track(3);
    EXPECT_EQ(tracked.tracker.state().observations.size(), 3u);
    EXPECT_EQ(tracked.tracker.state().recent_observations.size(), 3u);
    EXPECT_EQ(tracked.shifts(), (std::vector<std::pair<std::size_t, std::int64_t>>{{2, 11}}));
    EXPECT_EQ(tracked.clock.start, 11.0);
    // On the corrected clock the next pulses are hits without deviation.
    tracked.track(12);
    EXPECT_EQ(tracked.shifts().size(), 1u);
    EXPECT_EQ(tracked.tracker.state().loss_score, 0);
}

// A clock placed by the VIS header lies some samples off: the first pulse within 1 ms (8 samples
// at 8 kHz) moves it onto where that pulse puts it before its group is decoded, and the pulses
// after it agree. One beyond leaves the clock to the three-hit shift.
TEST(TrackGroupSync, TheFirstPulseNearTheClockPlacesIt) {
    constexpr std::int64_t CLOCK = 20;
    for (const std::int64_t offset : {-7, -3, 5, 7}) {
        SCOPED_TRACE(offset);
        TrackedPulses tracked(CLOCK + offset, 12);
        tracked.clock.start = static_cast<double>(CLOCK);
        tracked.track(1);
        ASSERT_EQ(tracked.tracker.state().hit_starts.size(), 1u);
        const double placed = tracked.tracker.state().hit_starts[0];
        EXPECT_EQ(tracked.clock.start, placed);
        EXPECT_NEAR(placed, static_cast<double>(CLOCK + offset), 1.0);
        tracked.track(12);
        EXPECT_TRUE(tracked.shifts().empty());
        EXPECT_EQ(tracked.clock.start, placed);
    }
    TrackedPulses beyond(9, 12);
    beyond.track(2);
    EXPECT_EQ(beyond.clock.start, 0.0);
}

TEST(TrackGroupSync, LostSyncStopsThePicture) {
    std::vector<std::uint64_t> missing;
    for (std::uint64_t g = 10; g < 40; ++g) {
        missing.push_back(g);
    }
    TrackedPulses tracked(0, 40, missing);
    tracked.track(40);
    ASSERT_TRUE(tracked.stopped());
    EXPECT_EQ(tracked.verdicts.size(), 18u);  // group 17, the eighth scored miss, stops it
    // Missing pulses still give (unconfident) observations.
    EXPECT_EQ(tracked.tracker.state().observations.size(), 18u);
}

// Deep noise leaves each pulse too faint to be trusted alone (its strength peaks below 0.35 here),
// but its site still reads the sync tone: the picture goes on, where it used to be stopped and
// discarded. Without pulses it still stops.
TEST(TrackGroupSync, InDeepNoiseFaintPulsesKeepThePicture) {
    struct Case {
        const char* what;
        bool deep;
        std::vector<std::uint64_t> missing;
        bool stops;
    };
    std::vector<std::uint64_t> every_group(40);
    std::iota(every_group.begin(), every_group.end(), std::uint64_t{0});
    const Case cases[] = {
        {"faint pulses, deep noise", true, {}, false},
        {"faint pulses, before deep noise", false, {}, true},
        {"no pulses, deep noise", true, every_group, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackedPulses tracked(0, 40, c.missing, 0.3f);
        tracked.track(40, c.deep);
        EXPECT_EQ(tracked.stopped(), c.stops);
    }
}

TEST(TrackGroupSync, APulseOutsideAQuarterPeriodIsAMiss) {
    // Martin 1 at 8 kHz: 3,571.568 samples a group, a tolerance of ⌈L⌉ ÷ 4 = 893.
    TrackedPulses near(890, 16);
    near.track(3);
    EXPECT_EQ(near.shifts(), (std::vector<std::pair<std::size_t, std::int64_t>>{{2, 889}}));
    TrackedPulses far(900, 16);
    far.track(16);
    EXPECT_TRUE(far.stopped());
    EXPECT_EQ(far.verdicts.size(), 16u);  // stopped at group 15
}

TEST(TrackGroupSync, AClockBeyondTheSamplePositionsIsAnError) {
    TrackedPulses tracked(0, 2);
    EXPECT_EQ(tracked.tracker.track(tracked.live, {-1e9, 8000.0}, 0, false).error().kind,
              DecoderErrorKind::SamplePositionOverflow);
}

}  // namespace
}  // namespace tessaron::rx
