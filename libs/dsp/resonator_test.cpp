/*
 * Checks the tone detector's frequency response, its coefficients, its error handling and the end
 * of its decay. The response tests feed a synthetic sine through steady_response and compare the
 * settled peaks, so they hold for ratios rather than exact levels. The coefficient tests read the
 * accessors directly and compare for exact equality. Each test creates its own resonator and
 * asserts that creation succeeded before dereferencing it.
 */
#include "dsp/resonator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace tessaron::dsp {
namespace {

constexpr double RATE = 48000.0;

// Largest output over the last 20 ms of one second of a unit sine at `frequency`.
double steady_response(Resonator resonator, double frequency) {
    // The resonator arrives as a copy, so each measurement starts from the caller's state and
    // leaves it alone; one object can be measured at several frequencies in turn.
    double peak = 0.0;
    const int samples = static_cast<int>(RATE);
    for (int t = 0; t < samples; ++t) {
        const double y = resonator.process(std::sin(2.0 * std::numbers::pi * frequency * t / RATE));
        // 960 samples are 20 ms at 48000 Hz, so peaks count from t = 47040 on, after 0.98 s in
        // which the start-up transient can die away.
        if (t >= samples - 960) {
            peak = std::max(peak, y);
        }
    }
    return peak;
}

TEST(Resonator, PeaksAtItsFrequency) {
    auto resonator = Resonator::create(RATE, 1900.0, 50.0);
    ASSERT_TRUE(resonator.has_value());
    const double on_tune = steady_response(*resonator, 1900.0);
    EXPECT_GT(on_tune, 0.1);
    EXPECT_LT(steady_response(*resonator, 1200.0), on_tune / 10.0);
    EXPECT_LT(steady_response(*resonator, 2300.0), on_tune / 10.0);
    // The nearest neighbours lie one full bandwidth (50 Hz) away, and even there the response must
    // stay below the centre's.
    for (double offset : {-200.0, -100.0, -50.0, 50.0, 100.0, 200.0}) {
        EXPECT_LT(steady_response(*resonator, 1900.0 + offset), on_tune) << offset;
    }
}

TEST(Resonator, RetuneMovesThePeak) {
    auto resonator = Resonator::create(RATE, 1900.0, 50.0);
    ASSERT_TRUE(resonator.has_value());
    ASSERT_TRUE(resonator->retune(1200.0).has_value());
    EXPECT_EQ(resonator->frequency(), 1200.0);
    // Reading frequency() back would not show that the coefficients moved too; this ratio does.
    EXPECT_GT(steady_response(*resonator, 1200.0), 10.0 * steady_response(*resonator, 1900.0));
}

TEST(Resonator, ZeroBandwidthGivesSineGainAndUnitPoleRadius) {
    auto resonator = Resonator::create(RATE, 1500.0, 0.0);
    ASSERT_TRUE(resonator.has_value());
    // 1500 Hz at 48000 Hz gives omega = pi/16, about 0.196, hence a gain near 0.195 and an a1 near
    // 1.962.
    const double omega = 2.0 * std::numbers::pi * 1500.0 / RATE;
    EXPECT_EQ(resonator->gain(), std::sin(omega));
    EXPECT_EQ(resonator->a2(), -1.0);
    EXPECT_EQ(resonator->a1(), 2.0 * std::cos(omega));
}

TEST(Resonator, BadRetuneLeavesEverythingAsItWas) {
    auto resonator = Resonator::create(RATE, 1900.0, 50.0);
    ASSERT_TRUE(resonator.has_value());
    const Resonator before = *resonator;
    // The valid range is open, so both of its ends, 24000 and 0, are refused along with the values
    // outside it.
    for (double frequency : {RATE / 2.0, 0.0, -10.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(resonator->retune(frequency).error(), FilterError::InvalidFrequency) << frequency;
        EXPECT_EQ(resonator->frequency(), before.frequency());
        EXPECT_EQ(resonator->gain(), before.gain());
        EXPECT_EQ(resonator->a1(), before.a1());
        EXPECT_EQ(resonator->a2(), before.a2());
    }
}

TEST(Resonator, RefusesBadRateAndBandwidth) {
    EXPECT_EQ(Resonator::create(0.0, 1900.0, 50.0).error(), FilterError::InvalidRate);
    EXPECT_EQ(Resonator::create(std::numeric_limits<double>::quiet_NaN(), 1900.0, 50.0).error(),
              FilterError::InvalidRate);
    EXPECT_EQ(Resonator::create(RATE, 1900.0, -1.0).error(), FilterError::InvalidBandwidth);
    EXPECT_EQ(Resonator::create(RATE, 1900.0, std::numeric_limits<double>::infinity()).error(),
              FilterError::InvalidBandwidth);
}

TEST(Resonator, DecayEndsInExactZero) {
    auto resonator = Resonator::create(RATE, 1900.0, 200.0);
    ASSERT_TRUE(resonator.has_value());
    resonator->process(1.0);
    double output = 1.0;
    // The bound is about 21 s of silence. The loop leaves at the first exact zero; a tail that
    // never gets there runs out the count and fails the final check.
    for (int t = 0; t < 1'000'000 && output != 0.0; ++t) {
        output = resonator->process(0.0);
        ASSERT_NE(std::fpclassify(output), FP_SUBNORMAL);
    }
    EXPECT_EQ(output, 0.0);
}

}  // namespace
}  // namespace tessaron::dsp
