#include "sstv_rx/decoder/slant/slant_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tessaron::rx {
namespace {

// Martin 1 at 48 kHz: 21,429.408 samples per group, the pulse centre 2.431 ms (116.688 samples)
// into it; 3 % of a group would be 642.9 samples, but the fit keeps observations within 1 ms, 48.
constexpr double RATE = 48000.0;
constexpr std::uint64_t PERIOD_PS = 446'446'000'000;
constexpr std::uint64_t CENTRE_PS = 2'431'000'000;
constexpr double GROUP_SAMPLES = 21'429.408;

// Pulses on the line start + centre + g × group length at `rate`, rounded to whole samples.
std::vector<SyncObservation> on_line(std::size_t count, double rate, double start = 1000.0,
                                     float confidence = 1.0f) {
    std::vector<SyncObservation> observations;
    const double group = GROUP_SAMPLES * rate / RATE;
    const double centre = 116.688 * rate / RATE;
    for (std::size_t g = 0; g < count; ++g) {
        const auto pulse =
            static_cast<std::uint64_t>(std::llround(start + centre + static_cast<double>(g) * group));
        observations.push_back({g, pulse, pulse, confidence, 0.9f});
    }
    return observations;
}

TEST(FitSlant, SixPerfectObservationsFitExactly) {
    // Whole-sample pulses: 1,000 + 100 + g × 21,400 at 21,400 samples per group.
    std::vector<SyncObservation> observations;
    for (std::uint64_t g = 0; g < 6; ++g) {
        observations.push_back({g, 0, 1100 + g * 21'400, 0.9f, 0.9f});
    }
    const auto fit = fit_slant(RATE, PERIOD_PS, CENTRE_PS, observations);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->inliers, 6U);
    EXPECT_DOUBLE_EQ(fit->rms, 0.0);
    EXPECT_NEAR(fit->rate, 21'400e12 / PERIOD_PS, 1e-6);
    EXPECT_NEAR(fit->start, 1100.0 - CENTRE_PS * fit->rate / 1e12, 1e-6);
    EXPECT_NEAR(fit->ppm, (fit->rate / RATE - 1.0) * 1e6, 1e-9);
}

TEST(FitSlant, NeedsSixConfidentObservations) {
    std::vector<SyncObservation> observations = on_line(5, RATE);
    for (SyncObservation unsure : on_line(20, RATE, 1000.0, 0.19f)) {
        observations.push_back(unsure);
    }
    EXPECT_FALSE(fit_slant(RATE, PERIOD_PS, CENTRE_PS, observations));
    EXPECT_TRUE(fit_slant(RATE, PERIOD_PS, CENTRE_PS, on_line(6, RATE)));
    EXPECT_FALSE(fit_slant(0.0, PERIOD_PS, CENTRE_PS, on_line(6, RATE)));
    EXPECT_FALSE(fit_slant(RATE, 0, CENTRE_PS, on_line(6, RATE)));
    EXPECT_FALSE(fit_slant(RATE, PERIOD_PS, CENTRE_PS, {}));
}

TEST(FitSlant, AnOutlierFivePercentOfAGroupOffIsNoInlier) {
    std::vector<SyncObservation> observations;
    for (std::uint64_t g = 0; g < 10; ++g) {
        observations.push_back({g, 0, 1100 + g * 21'400, 0.9f, 0.9f});
    }
    observations[4].pulse_sample += 1070;  // 5 % of a group
    const auto fit = fit_slant(RATE, PERIOD_PS, CENTRE_PS, observations);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->inliers, 9U);
    EXPECT_NEAR(fit->rms, 0.0, 1e-9);
    EXPECT_NEAR(fit->rate, 21'400e12 / PERIOD_PS, 1e-6);
}

TEST(FitSlant, PulsesMisreadByHundredsOfSamplesDoNotTiltTheFit) {
    // A Martin line over black: the first dozen pulses read 300 samples late. Inside 3 % of a
    // group they would pull the rate by tens of ppm; beyond 1 ms they are left out.
    std::vector<SyncObservation> observations = on_line(100, RATE);
    for (std::size_t g = 0; g < 12; ++g) {
        observations[g].pulse_sample += 300;
    }
    const auto fit = fit_slant(RATE, PERIOD_PS, CENTRE_PS, observations);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->inliers, 88U);
    EXPECT_NEAR(fit->ppm, 0.0, 0.1);
    // Just inside 1 ms a misread pulse still counts among pulses scattered as noise scatters them,
    // but not among pulses placed to the sample, as on a clean signal.
    const auto one_misread = [&](std::uint64_t scatter) {
        std::vector<SyncObservation> moved = on_line(100, RATE);
        for (std::size_t g = 0; g < moved.size(); ++g) {
            moved[g].pulse_sample =
                g % 2 == 0 ? moved[g].pulse_sample + scatter : moved[g].pulse_sample - scatter;
        }
        moved[50].pulse_sample = on_line(100, RATE)[50].pulse_sample + 47;
        return moved;
    };
    EXPECT_EQ(fit_slant(RATE, PERIOD_PS, CENTRE_PS, one_misread(12))->inliers, 100U);
    EXPECT_EQ(fit_slant(RATE, PERIOD_PS, CENTRE_PS, one_misread(0))->inliers, 99U);
}

TEST(FitSlant, RecoversARateErrorFromManyObservations) {
    // 300 observations: 64 picks, one in every five.
    const auto fit = fit_slant(RATE, PERIOD_PS, CENTRE_PS, on_line(300, RATE * (1 + 300e-6)));
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->inliers, 300U);
    EXPECT_NEAR(fit->ppm, 300.0, 0.01);
    EXPECT_NEAR(fit->start, 1000.0, 0.5);
    EXPECT_LT(fit->rms, 0.5);
}

TEST(FitSlant, PpmIsAgainstTheNominalRate) {
    // A line of 48,009.6 samples per second: 200 ppm.
    std::vector<SyncObservation> observations;
    const double group = 48'009.6 * static_cast<double>(PERIOD_PS) / 1e12;
    for (std::uint64_t g = 0; g < 200; ++g) {
        const double pulse = 5000.0 + static_cast<double>(g) * group;
        observations.push_back({g, 0, static_cast<std::uint64_t>(std::llround(pulse)), 1.0f, 1.0f});
    }
    const auto fit = fit_slant(RATE, PERIOD_PS, CENTRE_PS, observations);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->ppm, 200.0, 0.01);
}

TEST(FitSlant, RefusesAStartBeforeTheFirstSample) {
    std::vector<SyncObservation> observations;
    for (std::uint64_t g = 0; g < 6; ++g) {
        observations.push_back({g, 0, 50 + g * 21'400, 0.9f, 0.9f});  // group 0 would begin before 0
    }
    EXPECT_FALSE(fit_slant(RATE, PERIOD_PS, CENTRE_PS, observations));
}

TEST(FitSlant, ObservationsOfOneGroupGiveNoSlope) {
    std::vector<SyncObservation> observations(8, SyncObservation{3, 0, 70'000, 1.0f, 1.0f});
    EXPECT_FALSE(fit_slant(RATE, PERIOD_PS, CENTRE_PS, observations));
}

}  // namespace
}  // namespace tessaron::rx
