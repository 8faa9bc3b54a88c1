/*
 * Checks the table-driven sine source against std::sin and against itself. The tests cover which
 * arguments create refuses, the exact point at which the first sample is taken, the phase carried
 * across frequency changes, and the agreement of block and single-sample reads. Most comparisons
 * allow for interpolation error; those that demand equality rest on identical arithmetic.
 */
#include "dsp/oscillator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace tessaron::dsp {
namespace {

// NaN fails every ordered comparison, so create can refuse it only through its finiteness test.
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// Linear interpolation over 4,096 entries is good to about 3e-7; the float result adds 6e-8.
constexpr double SINE_TOLERANCE = 1e-6;

struct InvalidCase {
    double rate;
    double frequency;
    FilterError error;
};

TEST(Oscillator, RefusesBadRatesAndFrequencies) {
    // The bad rates come with frequency 0, which is valid in itself, so the rate alone causes the
    // refusal. The rows with 24000 and 1.0 sit exactly on half the rate, which is already outside
    // the range.
    const InvalidCase cases[] = {
        {1.5, 0.0, FilterError::InvalidRate},
        {NAN_VALUE, 0.0, FilterError::InvalidRate},
        {INF, 0.0, FilterError::InvalidRate},
        {-48000.0, 0.0, FilterError::InvalidRate},
        {48000.0, 24000.0, FilterError::InvalidFrequency},
        {48000.0, -1.0, FilterError::InvalidFrequency},
        {48000.0, NAN_VALUE, FilterError::InvalidFrequency},
        {48000.0, INF, FilterError::InvalidFrequency},
        {2.0, 1.0, FilterError::InvalidFrequency},
    };
    for (const InvalidCase& c : cases) {
        EXPECT_EQ(Oscillator::create(c.rate, c.frequency).error(), c.error)
            << c.rate << " Hz, " << c.frequency;
    }
    EXPECT_TRUE(Oscillator::create(2.0, 0.5).has_value());
    EXPECT_TRUE(Oscillator::create(48000.0, -0.0).has_value());
}

TEST(Oscillator, FrequencyZeroIsSilence) {
    auto oscillator = Oscillator::create(48000.0, 0.0);
    ASSERT_TRUE(oscillator.has_value());
    for (int t = 0; t < 1000; ++t) {
        // Equality is exact here: a step of 0 keeps the phase at 0, where the table holds sin(0) =
        // 0.
        EXPECT_EQ(oscillator->next_sample(), 0.0f);
    }
}

TEST(Oscillator, QuarterRateRepeatsOneZeroMinusOneZero) {
    auto oscillator = Oscillator::create(48000.0, 12000.0);
    ASSERT_TRUE(oscillator.has_value());
    // The step is 12000 / 48000 = 0.25 and is added before the read, so the cycle opens at the
    // peak, not at zero. The phases 0.25, 0.5, 0.75 and 0 fall on table entries 1024, 2048, 3072
    // and 0.
    const float cycle[] = {1.0f, 0.0f, -1.0f, 0.0f};
    for (int t = 0; t < 400; ++t) {
        EXPECT_NEAR(oscillator->next_sample(), cycle[t % 4], 1e-6) << "sample " << t;
    }
}

TEST(Oscillator, FollowsTheSineAtTheAdvancedPhase) {
    constexpr double rate = 44100.0;
    constexpr double frequency = 1234.5;
    auto oscillator = Oscillator::create(rate, frequency);
    ASSERT_TRUE(oscillator.has_value());
    // Counting starts at 1 because the first sample already lies one step into the wave.
    for (int t = 1; t <= 50000; ++t) {
        const double expected = std::sin(2.0 * std::numbers::pi * std::fmod(frequency * t / rate, 1.0));
        ASSERT_NEAR(oscillator->next_sample(), expected, SINE_TOLERANCE) << "sample " << t;
    }
}

TEST(Oscillator, SetFrequencyContinuesFromTheSamePhase) {
    constexpr double rate = 48000.0;
    auto oscillator = Oscillator::create(rate, 1500.0);
    ASSERT_TRUE(oscillator.has_value());
    double phase = 0.0;
    for (double frequency : {1500.0, 2300.0, 1200.0, 1900.0}) {
        oscillator->set_frequency(frequency);
        EXPECT_EQ(oscillator->frequency(), frequency);
        for (int t = 0; t < 37; ++t) {
            // This model phase runs on through all four tones. After 37 samples at 1500 Hz it is
            // 37 / 32 − 1 = 0.15625, so an oscillator that restarted at 0 would fail on the next
            // tone's first sample.
            phase = std::fmod(phase + frequency / rate, 1.0);
            ASSERT_NEAR(oscillator->next_sample(), std::sin(2.0 * std::numbers::pi * phase), SINE_TOLERANCE)
                << frequency << " Hz, sample " << t;
            EXPECT_NEAR(oscillator->phase(), phase, 1e-12);
        }
    }
}

TEST(Oscillator, BlockOfSamplesEqualsOneSampleAtATime) {
    auto single = Oscillator::create(48000.0, 1900.0);
    ASSERT_TRUE(single.has_value());
    // The copy has its own phase and shares only the constant table, so both start level and then
    // advance independently.
    Oscillator block = *single;
    std::vector<float> expected(777);
    std::vector<float> actual(777);
    for (double frequency : {1900.0, 1500.0, 2296.0}) {
        single->set_frequency(frequency);
        block.set_frequency(frequency);
        for (float& sample : expected) {
            sample = single->next_sample();
        }
        block.next_samples(actual);
        // next_sample is a block of one through next_samples, so the results must match bit for
        // bit.
        ASSERT_EQ(actual, expected) << frequency;
        EXPECT_EQ(block.phase(), single->phase());
    }
}

TEST(Oscillator, PhaseStaysInTheUnitInterval) {
    auto oscillator = Oscillator::create(11025.0, 5512.0);
    ASSERT_TRUE(oscillator.has_value());
    // set_frequency checks nothing, so negative steps reach the phase wrap too: at −2000 Hz a
    // phase of 0.1 goes to about −0.081 and wraps to 0.919.
    for (double frequency : {5512.0, 0.1, 1e-9, 3333.3333, -1e-300, -2000.0}) {
        oscillator->set_frequency(frequency);
        for (int t = 0; t < 10000; ++t) {
            const float sample = oscillator->next_sample();
            ASSERT_GE(oscillator->phase(), 0.0);
            ASSERT_LT(oscillator->phase(), 1.0);
            ASSERT_LE(std::fabs(sample), 1.0f);
        }
    }
}

}  // namespace
}  // namespace tessaron::dsp
