#include "sstv_rx/decoder/sync/sync_observation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <utility>

#include "sstv_rx/decoder/testing/pulse_staging.hpp"

namespace tessaron::rx {
namespace {

using testing::PulseStaging;

// Robot 36 at 8 kHz: groups of 1,200 samples, 72-sample pulses centred 36 samples in; the
// detector lag of 6 ms is 48 samples.
// A staged pulse steps straight from 1,200 to 1,900 Hz after its last sample; the step crosses
// the middle, 1,350 Hz, 0.21 of a sample later, so a pulse staged about C is located at C − 0.79,
// in sample C − 1.
constexpr std::uint32_t RATE = 8000;
constexpr std::uint64_t LAG_PS = 6'000'000'000;
const sstv::RxRasterProfile ROBOT36 = *sstv::rx_raster_profile(sstv::SstvMode::Robot36);

TEST(ObserveLineSync, MeasuresALaggedPulseWhereTheClockExpectsIt) {
    // Group 3 of a clock starting at 500 begins at 4,100; its pulse centre is 4,136, found 4.2
    // samples late because the clock is slightly off.
    const SampleStaging staging = PulseStaging(8000).pulse(4141, 72, 48).stage(0);
    const auto observation = observe_line_sync(staging, ROBOT36, 3, RATE, LAG_PS, {500.0, 8000.0});
    ASSERT_TRUE(observation);
    EXPECT_EQ(observation->group, 3U);
    EXPECT_EQ(observation->pulse_sample, 4140U);
    EXPECT_NEAR(observation->pulse_position(), 4141 - 0.79 - 8000 * 14e-6, 0.01);
    EXPECT_EQ(observation->peak_sample, 4141U - 36 + 48);
    // 72 of the 1,201 window samples are at 1: mean 0.06, contrast 0.94, confidence 1.
    EXPECT_NEAR(observation->contrast, 1.0f - 72.0f / 1201.0f, 1e-6f);
    EXPECT_FLOAT_EQ(observation->confidence, 1.0f);
}

// The sites read the tone, not the strength: the share of frequencies below 1,350 Hz over a pulse
// length half and a quarter of a pulse either side of where the clock expects group 3's pulse
// (4,136), less the share over the window (72 of 1,201 samples). Black around the pulse changes
// nothing; a pulse half a pulse early fills the earliest site.
TEST(ObserveLineSync, TheSitesShowTheShareOfSyncToneAboutTheExpectedPulse) {
    struct Case {
        const char* what;
        float picture_hz;
        std::size_t centre;
        SiteContrasts shares;
    };
    const Case cases[] = {
        {"where expected", 1900.0f, 4136, {0.5f, 0.75f, 1.0f, 0.75f, 0.5f}},
        {"over black", 1500.0f, 4136, {0.5f, 0.75f, 1.0f, 0.75f, 0.5f}},
        {"half a pulse early", 1900.0f, 4100, {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleStaging staging = PulseStaging(8000, c.picture_hz).pulse(c.centre, 72, 48).stage(0);
        const auto observation = observe_line_sync(staging, ROBOT36, 3, RATE, LAG_PS, {500.0, 8000.0});
        ASSERT_TRUE(observation);
        for (std::size_t k = 0; k < c.shares.size(); ++k) {
            EXPECT_NEAR(observation->site_contrasts[k], c.shares[k] - 72.0f / 1201.0f, 1e-6f) << k;
        }
    }
}

TEST(ObserveLineSync, PictureContentAboveTheThresholdDoesNotMoveThePulse) {
    // A long stretch of picture that the detectors take for a little sync tone, 300 samples after
    // the pulse: it rises above the threshold but is not the peak's run.
    PulseStaging samples(8000);
    samples.pulse(4141, 72, 48);
    std::fill(samples.sync.begin() + 4141 + 300, samples.sync.begin() + 4141 + 700, 0.8f);
    const auto observation = observe_line_sync(samples.stage(0), ROBOT36, 3, RATE, LAG_PS, {500.0, 8000.0});
    ASSERT_TRUE(observation);
    EXPECT_EQ(observation->pulse_sample, 4140U);
}

TEST(ObserveLineSync, AStrengthThatLeadsToNoPulseIsCheckedWhereTheClockExpectsOne) {
    // The tone sits where the clock puts group 3's pulse, 4,136; the strength peaks 400 samples
    // later, too far for the search around it to reach the tone.
    PulseStaging samples(8000);
    samples.pulse(4136, 72);
    std::fill(samples.sync.begin(), samples.sync.end(), 0.0f);
    std::fill(samples.sync.begin() + 4136 + 400, samples.sync.begin() + 4136 + 472, 1.0f);
    const auto observation = observe_line_sync(samples.stage(0), ROBOT36, 3, RATE, LAG_PS, {500.0, 8000.0});
    ASSERT_TRUE(observation);
    EXPECT_EQ(observation->pulse_sample, 4135U);
}

TEST(ObserveLineSync, WhereTheStagingWrapsInsideThePulseItsCentreStaysPut) {
    // No tone in the frequencies: the pulse is placed from the strength's centre alone.
    PulseStaging samples(5000);
    samples.pulse(4141, 72, 48);
    std::fill(samples.frequency.begin(), samples.frequency.end(), 1900.0f);
    // A ring of 4,180 samples whose front is sample 2,999 once the rest of the first 3,000 are
    // dropped: from 4,180 on the samples wrap to its start, inside the strength's run of 4,153 … 4,224.
    SampleStaging wrapped(0, 4180);
    wrapped.append(samples.frequency, samples.sync, 3000);
    wrapped.discard_before(2999);
    wrapped.append(std::span(samples.frequency).subspan(3000), std::span(samples.sync).subspan(3000), 2000);
    const SampleStaging whole = samples.stage(0);
    for (const SampleStaging* staging : {&whole, &std::as_const(wrapped)}) {
        const auto observation = observe_line_sync(*staging, ROBOT36, 3, RATE, LAG_PS, {500.0, 8000.0});
        ASSERT_TRUE(observation);
        EXPECT_EQ(observation->pulse_sample, 4141U);
    }
}

TEST(ObserveLineSync, APlainToneIsTrustedWhereTheStrengthHardlyRises) {
    // A picture near black keeps the strength at 0.42, and the pulse lifts it only to 0.52: too
    // little contrast for the strength alone, but the located stretch reads 1,200 Hz.
    PulseStaging samples(8000, 1500.0f);
    samples.pulse(4136, 72, 48, 0.52f);
    for (float& v : samples.sync) {
        v = std::max(v, 0.42f);
    }
    const auto observation = observe_line_sync(samples.stage(0), ROBOT36, 3, RATE, LAG_PS, {500.0, 8000.0});
    ASSERT_TRUE(observation);
    EXPECT_LT(observation->contrast, 0.2f);
    EXPECT_EQ(observation->pulse_sample, 4135U);
    EXPECT_FLOAT_EQ(observation->confidence, 1.0f);
}

TEST(ObserveLineSync, FlatWindowsHaveNoContrast) {
    PulseStaging samples(3);
    samples.sync = {0.4f, 0.4f, 0.4f};
    // Centre 1 + 48: the window reaches back to the staging's base and holds its three samples.
    const auto observation =
        observe_line_sync(samples.stage(0), ROBOT36, 0, RATE, LAG_PS, {-35.0 + 1, 8000.0});
    ASSERT_TRUE(observation);
    EXPECT_EQ(observation->peak_sample, 0U);
    EXPECT_EQ(observation->contrast, 0.0f);
    EXPECT_EQ(observation->confidence, 0.0f);
    EXPECT_FALSE(observe_line_sync(samples.stage(0, 2), ROBOT36, 0, RATE, LAG_PS, {-35.0 + 1, 8000.0}));
}

TEST(ObserveLineSync, WeakPeaksGiveNoConfidence) {
    const SampleStaging weak = PulseStaging(3000).pulse(1236, 72, 48, 0.34f).stage(0);
    const auto observation = observe_line_sync(weak, ROBOT36, 1, RATE, LAG_PS, {0.0, 8000.0});
    ASSERT_TRUE(observation);
    EXPECT_GT(observation->contrast, 0.3f);
    EXPECT_EQ(observation->confidence, 0.0f);
    EXPECT_EQ(observation->pulse_sample, 1235U);
}

TEST(ObserveLineSync, ArithmeticOutsideSixtyFourBitsGivesNone) {
    const SampleStaging staging = PulseStaging(3000).pulse(1236, 72, 48).stage(0);
    EXPECT_FALSE(observe_line_sync(staging, ROBOT36, UINT64_MAX / 1000, RATE, LAG_PS, {0.0, 8000.0}));
    EXPECT_FALSE(observe_line_sync(staging, ROBOT36, 1, RATE, LAG_PS, {-1e9, 8000.0}));
    EXPECT_FALSE(observe_line_sync(staging, ROBOT36, 1, RATE, LAG_PS, {0.0, 1e300}));
    EXPECT_FALSE(observe_line_sync(staging, ROBOT36, 1, RATE, LAG_PS, {1.8e19, 8000.0}));
}

}  // namespace
}  // namespace tessaron::rx
