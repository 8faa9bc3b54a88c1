#include "sstv_rx/decoder/sync_track.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "sstv_rx/decoder/testing/decoder_access.hpp"
#include "sstv_rx/decoder/testing/pulse_staging.hpp"

namespace tessaron::rx {
namespace {

using Access = testing::DecoderAccess;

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

// A decoder for Martin 1 at 8 kHz whose clock starts at sample 0, with sync pulses staged at
// `offset` samples from where the clock expects them, in every group but the missing ones.
struct TrackedDecoder {
    RxDecoder decoder = *RxDecoder::create(sstv::SstvMode::Martin1, 8000, true, false);

    TrackedDecoder(std::int64_t offset, std::uint64_t groups, const std::vector<std::uint64_t>& missing = {},
                   float strength = 1.0f) {
        const sstv::RxRasterProfile& profile = decoder.profile();
        const double period = samples_in(profile.line_period_ps, 8000.0);
        const auto length = static_cast<std::size_t>(std::llround(samples_in(profile.sync_length, 8000.0)));
        const auto lag = static_cast<std::size_t>(std::llround(samples_in(decoder.sync_lag_ps(), 8000.0)));
        testing::PulseStaging pulses(static_cast<std::size_t>(period * static_cast<double>(groups + 1)));
        for (std::uint64_t g = 0; g < groups; ++g) {
            if (std::find(missing.begin(), missing.end(), g) != missing.end()) {
                continue;
            }
            const double centre = static_cast<double>(g) * period + samples_in(profile.sync_centre, 8000.0);
            pulses.pulse(static_cast<std::size_t>(std::floor(centre) + static_cast<double>(offset)), length,
                         lag, strength);
        }
        Access::live_staging(decoder).emplace(pulses.stage(0));
        Access::raster(decoder).clock = LineClock{0.0, 8000.0};
        Access::raster(decoder).state = DecoderState::receiving(0);
    }

    // Tracks groups 0 … count − 1 as the block driver does before decoding each.
    void track(std::uint64_t count) {
        for (std::uint64_t g = 0; g < count && decoder.state().kind != DecoderStateKind::Stopped; ++g) {
            Access::raster(decoder).next_group = g;
            ASSERT_TRUE(Access::track_group_sync(decoder).has_value());
        }
    }
};

TEST(TrackGroupSync, ShiftsTheClockOntoLatePulses) {
    TrackedDecoder tracked(4, 12);
    tracked.track(3);
    const SyncTrackState& track = Access::sync_track(tracked.decoder);
    EXPECT_EQ(track.observations.size(), 3u);
    EXPECT_EQ(track.recent_observations.size(), 3u);
    ASSERT_EQ(Access::raster(tracked.decoder).events.size(), 1u);
    const DecoderEvent event = Access::raster(tracked.decoder).events.front();
    EXPECT_EQ(event.kind, DecoderEventKind::ClockShifted);
    EXPECT_EQ(event.index, 2u);
    EXPECT_EQ(event.shift, 4);
    EXPECT_EQ(event.clock_start, 4u);
    EXPECT_EQ(Access::raster(tracked.decoder).clock->start, 4.0);
    // On the corrected clock the next pulses are hits without deviation.
    tracked.track(12);
    EXPECT_EQ(Access::raster(tracked.decoder).events.size(), 1u);
    EXPECT_EQ(track.loss_score, 0);
}

TEST(TrackGroupSync, LostSyncStopsTheDecoder) {
    std::vector<std::uint64_t> missing;
    for (std::uint64_t g = 10; g < 40; ++g) {
        missing.push_back(g);
    }
    TrackedDecoder tracked(0, 40, missing);
    Access::raster(tracked.decoder).rows_counted = 17;
    tracked.track(40);
    EXPECT_EQ(tracked.decoder.state(), DecoderState::stopped(17));
    ASSERT_FALSE(Access::raster(tracked.decoder).events.empty());
    EXPECT_EQ(Access::raster(tracked.decoder).events.back().kind, DecoderEventKind::Stopped);
    EXPECT_EQ(Access::raster(tracked.decoder).next_group, 17u);  // the eighth scored miss
    // Missing pulses still give (unconfident) observations.
    EXPECT_EQ(Access::sync_track(tracked.decoder).observations.size(), 18u);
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
        TrackedDecoder tracked(0, 40, c.missing, 0.3f);
        if (c.deep) {
            tracked.decoder.read_deep_noise(1600.0);
        }
        tracked.track(40);
        EXPECT_EQ(tracked.decoder.state().kind == DecoderStateKind::Stopped, c.stops);
    }
}

TEST(TrackGroupSync, APulseOutsideAQuarterPeriodIsAMiss) {
    // Martin 1 at 8 kHz: 3,571.568 samples a group, a tolerance of ⌈L⌉ ÷ 4 = 893.
    TrackedDecoder near(890, 16);
    near.track(3);
    ASSERT_EQ(Access::raster(near.decoder).events.size(), 1u);
    EXPECT_EQ(Access::raster(near.decoder).events.front().shift, 890);
    TrackedDecoder far(900, 16);
    far.track(16);
    EXPECT_EQ(far.decoder.state().kind, DecoderStateKind::Stopped);
    EXPECT_EQ(Access::raster(far.decoder).next_group, 15u);
}

}  // namespace
}  // namespace tessaron::rx
