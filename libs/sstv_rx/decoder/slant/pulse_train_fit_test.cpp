#include "sstv_rx/decoder/slant/pulse_train_fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace tessaron::rx {
namespace {

// Robot 36 at 11,025 Hz: 1,653.75 samples a group, 99.2 of them the 1,200 Hz pulse; the rest is
// the porch and picture tones, 1,500 to 2,300 Hz.
constexpr double RATE = 11025.0;
constexpr std::uint64_t GROUPS = 240;

struct Staged {
    sstv::RxRasterProfile profile;
    SampleStaging staging;
};

// The frequencies of a picture received under `truth`, with noise of `noise_hz` spread on every
// sample (deep noise reads several hundred Hz), staged from sample 0.
Staged received(const LineClock& truth, double noise_hz) {
    const sstv::RxRasterProfile profile = *sstv::rx_raster_profile(sstv::SstvMode::Robot36);
    const double group = samples_in(profile.line_period_ps, truth.rate);
    const double pulse = samples_in(profile.sync_length, truth.rate);
    const auto length = static_cast<std::size_t>(truth.start + group * static_cast<double>(GROUPS + 1));
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, static_cast<float>(noise_hz));
    std::uniform_real_distribution<float> picture(1500.0f, 2300.0f);
    std::vector<float> hz(length);
    for (std::size_t k = 0; k < length; ++k) {
        const double into = std::fmod(static_cast<double>(k) - truth.start + group, group);
        const double from_pulse = into - samples_in(profile.sync_centre, truth.rate);
        const float tone = std::abs(from_pulse) < pulse / 2.0 ? 1200.0f : picture(random);
        hz[k] = std::clamp(tone + noise(random), 0.0f, 4000.0f);
    }
    const std::vector<float> sync(length, 0.0f);
    Staged staged{profile, SampleStaging(0, length)};
    staged.staging.append(hz, sync, length);
    return staged;
}

// A picture 40 ppm slow whose pulses read 350 Hz apart: the train of 240 pulses puts the clock
// within a ppm and a sample wherever within 100 ppm and a pulse the prior lies.
TEST(FitPulseTrain, FindsTheClockOfPulsesDeepInNoise) {
    const LineClock truth{3000.0, RATE * (1.0 - 40e-6)};
    const Staged staged = received(truth, 350.0);
    std::vector<double> sums;  // one storage for every fit, as the rebuild keeps it
    for (const LineClock& prior : {LineClock{3000.0, RATE}, LineClock{3060.0, RATE * (1.0 + 30e-6)},
                                   LineClock{2950.0, RATE * (1.0 - 110e-6)}}) {
        SCOPED_TRACE(prior.start);
        const auto fit = fit_pulse_train(staged.staging, staged.profile, GROUPS, prior, sums);
        ASSERT_TRUE(fit);
        EXPECT_NEAR((fit->rate / truth.rate - 1.0) * 1e6, 0.0, 1.0);
        EXPECT_NEAR(fit->start, truth.start, 1.0);
        EXPECT_GT(pulse_train_score(staged.staging, staged.profile, GROUPS, *fit),
                  pulse_train_score(staged.staging, staged.profile, GROUPS, prior));
    }
}

// Only groups whose windows stay staged over the whole search count; with none there is no fit,
// and a window outside the staging scores nothing.
TEST(FitPulseTrain, LeavesOutWhatIsNotStaged) {
    const LineClock truth{3000.0, RATE};
    const Staged staged = received(truth, 0.0);
    std::vector<double> sums;
    EXPECT_FALSE(fit_pulse_train(staged.staging, staged.profile, GROUPS, {-1e6, RATE}, sums));
    EXPECT_EQ(pulse_train_score(staged.staging, staged.profile, GROUPS, {1e8, RATE}), 0.0);
    // Every pulse lies under the truth: 300 Hz below the porch for each of its samples, held.
    const double pulse = samples_in(staged.profile.sync_length, RATE);
    EXPECT_NEAR(pulse_train_score(staged.staging, staged.profile, GROUPS, truth),
                300.0 * std::round(pulse) * static_cast<double>(GROUPS), 300.0 * GROUPS);
    // Groups past the staged end are left out of the fit, not the fit itself.
    const auto fit = fit_pulse_train(staged.staging, staged.profile, GROUPS + 20, {3010.0, RATE}, sums);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->start, truth.start, 1.0);
}

}  // namespace
}  // namespace tessaron::rx
