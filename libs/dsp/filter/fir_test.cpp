/*
 * Tests the running FIR filters, `FirFilter` in double and `FloatFirFilter` in single precision.
 * Most tests feed one signal to two filters built from the same taps, one driven by blocks and one
 * by single samples, and demand equal outputs to the bit. Others compare with a known answer: the
 * taps themselves, their sum, or a convolution written out in place. The filters carry their input
 * history from call to call, so both of a pair must be given the same samples in the same order.
 */
#include "dsp/filter/fir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <vector>

#include "base/invariant.hpp"

namespace tessaron::dsp {
namespace {

// Gives 0.25, 0.4, 0.35, 0.1, -0.35 and so on. No two taps are equal and none is zero, so a
// reversed or shifted order shows up in the output, and the taps count as dense until a test
// zeroes some of them.
std::vector<double> taps_of_length(std::size_t n) {
    std::vector<double> taps(n);
    for (std::size_t j = 0; j < n; ++j) {
        taps[j] = 0.25 * static_cast<double>(j + 1) - 0.1 * static_cast<double>(j * j);
    }
    return taps;
}

TEST(FirFilter, RefusesEmptyAndNonFiniteTaps) {
    EXPECT_EQ(FirFilter::create({}).error(), FilterError::CoefficientCountMismatch);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(FirFilter::create({0.1, nan, 0.3}).error(), FilterError::NonFiniteCoefficients);
    // The bad value sits in the last place here, so a check that stops early would miss it.
    EXPECT_EQ(FirFilter::create({0.1, 0.2, -inf}).error(), FilterError::NonFiniteCoefficients);
}

TEST(FirFilter, OneTapScalesEverySample) {
    auto filter = FirFilter::create({0.5});
    ASSERT_TRUE(filter.has_value());
    for (double x : {1.0, -3.0, 0.0, 1e300, -2.5e-300, 7.25}) {
        // One tap means one product and no sum, and halving these values is exact, so equality
        // holds even at the extremes of 1e300 and -2.5e-300.
        EXPECT_EQ(filter->process(x), 0.5 * x);
    }
}

// Lengths on both sides of the four-way unrolled loop, each run past several wraps of the history.
class FirFilterLength : public testing::TestWithParam<std::size_t> {};

TEST_P(FirFilterLength, ImpulseResponseIsTheTapsInOrder) {
    const std::vector<double> taps = taps_of_length(GetParam());
    auto filter = FirFilter::create(taps);
    ASSERT_TRUE(filter.has_value());
    // Three rounds on one filter let the impulse enter at different places in the history, so a
    // fault at a wrap would show in a later round.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t j = 0; j < taps.size(); ++j) {
            EXPECT_DOUBLE_EQ(filter->process(j == 0 ? 1.0 : 0.0), taps[j])
                << "round " << round << " tap " << j;
        }
        // After the first loop the impulse is at the oldest lag, n - 1. The next zero pushes it
        // out, so each output here must be exactly 0.
        for (std::size_t j = 0; j < taps.size(); ++j) {
            EXPECT_EQ(filter->process(0.0), 0.0);
        }
    }
}

TEST_P(FirFilterLength, SettlesToTheSumOfTapsOnConstantInput) {
    const std::vector<double> taps = taps_of_length(GetParam());
    auto filter = FirFilter::create(taps);
    ASSERT_TRUE(filter.has_value());
    double output = 0.0;
    // After as many ones as there are taps the history is full and the output stops changing. With
    // three taps the outputs are 0.25, 0.65 and 1.0.
    for (std::size_t j = 0; j < taps.size(); ++j) {
        output = filter->process(1.0);
    }
    EXPECT_NEAR(output, std::accumulate(taps.begin(), taps.end(), 0.0), 1e-12);
    for (std::size_t j = 0; j < 3 * taps.size(); ++j) {
        EXPECT_NEAR(filter->process(1.0), output, 1e-12);
    }
}

TEST_P(FirFilterLength, DelayedReadsPastInputsAcrossWraps) {
    const std::size_t n = GetParam();
    auto filter = FirFilter::create(taps_of_length(n));
    ASSERT_TRUE(filter.has_value());
    // Before any input, even the oldest lag reads as 0.
    EXPECT_EQ(filter->delayed(n - 1), 0.0);
    for (std::size_t t = 0; t < 3 * n + 2; ++t) {
        // Inputs count from 1, not 0, so a real sample can't be confused with the zeros of the
        // initial history.
        filter->process(static_cast<double>(t + 1));
        for (std::size_t lag = 0; lag < n; ++lag) {
            // With n = 3 and t = 4 the latest input is 5, so lag 2 must read 5 - 2 = 3. A lag
            // above t reaches back before the first input.
            const double expected = lag > t ? 0.0 : static_cast<double>(t + 1 - lag);
            EXPECT_EQ(filter->delayed(lag), expected) << "t " << t << " lag " << lag;
        }
    }
    // The largest valid lag is n - 1; asking for n is a broken precondition and throws.
    EXPECT_THROW(static_cast<void>(filter->delayed(n)), base::InvariantViolation);
}

// Blocks of every awkward size, in place and not, across many moves of the window: the same
// outputs to the bit as one sample at a time, and the history carries on between the two forms.
TEST_P(FirFilterLength, BlocksGiveTheSampleBySampleOutputs) {
    const std::vector<double> taps = taps_of_length(GetParam());
    auto blocked = FirFilter::create(taps);
    auto single = FirFilter::create(taps);
    ASSERT_TRUE(blocked.has_value() && single.has_value());
    std::size_t t = 0;
    // Depends only on the running index `t`, which goes on across blocks and single samples, so
    // the whole test is one unbroken signal.
    auto signal = [](std::size_t n) {
        return std::sin(0.37 * static_cast<double>(n)) + 1e-3 * static_cast<double>(n % 7);
    };
    for (const std::size_t length : {0u, 1u, 3u, 4u, 5u, 17u, 1000u, 1024u, 1025u, 3u, 4096u, 2u, 777u}) {
        std::vector<double> input(length);
        for (double& x : input) {
            x = signal(t++);
        }
        std::vector<double> output(length);
        const bool in_place = length % 2 == 1;
        if (in_place) {
            // Odd lengths run in place on a copy, because `input` must survive for the
            // sample-by-sample filter below.
            output = input;
            blocked->process_block(output, output);
        } else {
            blocked->process_block(input, output);
        }
        for (std::size_t k = 0; k < length; ++k) {
            ASSERT_EQ(output[k], single->process(input[k])) << "block of " << length << ", output " << k;
        }
        // Compares the oldest sample either filter can still reach, which shows that the block
        // left the history as deep as single steps do.
        ASSERT_EQ(blocked->delayed(taps.size() - 1), single->delayed(taps.size() - 1));
        // One single step between blocks makes the next block start from a history that `process`
        // last wrote.
        const double x = signal(t++);
        ASSERT_EQ(blocked->process(x), single->process(x));
    }
    std::vector<double> two(2);
    // The output span must be as long as the input; two samples into room for one throws.
    EXPECT_THROW(blocked->process_block(two, std::span(two).first(1)), base::InvariantViolation);
}

// A filter that only remembered a stretch, across moves of the window, goes on as one that
// filtered it.
TEST_P(FirFilterLength, RememberedInputsAreTheHistory) {
    const std::vector<double> taps = taps_of_length(GetParam());
    auto remembering = FirFilter::create(taps);
    auto filtering = FirFilter::create(taps);
    ASSERT_TRUE(remembering.has_value() && filtering.has_value());
    std::vector<double> input(3000);
    for (std::size_t n = 0; n < input.size(); ++n) {
        input[n] = std::cos(0.21 * static_cast<double>(n)) + 1e-3 * static_cast<double>(n % 5);
    }
    std::vector<double> output(input.size());
    // Each pass takes 500 samples of history and then 500 to compare, so the starts of 0, 1000 and
    // 2000 cover the 3000 inputs without a gap.
    for (const std::size_t start : {0u, 1000u, 2000u}) {
        const auto part = std::span(input).subspan(start, 500);
        remembering->remember(part);
        // These outputs are not compared; the call is there to bring the second filter to the same
        // point in the signal.
        filtering->process_block(part, std::span(output).subspan(start, 500));
        const auto next = std::span(input).subspan(start + 500, 500);
        remembering->process_block(next, std::span(output).subspan(start + 500, 500));
        for (std::size_t k = 0; k < next.size(); ++k) {
            ASSERT_EQ(output[start + 500 + k], filtering->process(next[k])) << start << ", output " << k;
        }
    }
}

// 1 to 9 fall below, on and beside multiples of four, while 105 is long enough to run the unrolled
// loop many times.
INSTANTIATE_TEST_SUITE_P(Lengths, FirFilterLength, testing::Values(1, 2, 3, 4, 5, 7, 8, 9, 105));

TEST(FirFilter, KeepsTheCoefficientsAsGiven) {
    const std::vector<double> taps = {1.0, 2.0, 3.0};
    auto filter = FirFilter::create(taps);
    ASSERT_TRUE(filter.has_value());
    EXPECT_EQ(filter->coefficients(), taps);
}

// Taps of which every other one is zero run only the others: the outputs are still the full sum,
// and blocks still give the sample-by-sample outputs to the bit.
TEST(FirFilter, EveryOtherTapZeroKeepsTheFullSum) {
    for (const std::size_t n : {9u, 10u, 49u}) {
        for (const std::size_t zero_parity : {0u, 1u}) {
            std::vector<double> taps = taps_of_length(n);
            // Parity 0 clears taps 0, 2, 4 and so on, parity 1 the others. With 9 taps that leaves
            // four or five nonzero ones, so both remainders of the shortened loop are met.
            for (std::size_t j = zero_parity; j < n; j += 2) {
                taps[j] = 0.0;
            }
            auto blocked = FirFilter::create(taps);
            auto single = FirFilter::create(taps);
            ASSERT_TRUE(blocked.has_value() && single.has_value());
            std::vector<double> input(301);
            for (std::size_t t = 0; t < input.size(); ++t) {
                input[t] = std::sin(0.37 * static_cast<double>(t)) + 0.01 * static_cast<double>(t % 5);
            }
            std::vector<double> output(input.size());
            blocked->process_block(std::span(input).first(150), std::span(output).first(150));
            blocked->process_block(std::span(input).subspan(150), std::span(output).subspan(150));
            for (std::size_t t = 0; t < input.size(); ++t) {
                double full = 0.0;
                // The convolution sum in full, zero taps included. It stops at j = t because
                // inputs before the start count as 0.
                for (std::size_t j = 0; j < n && j <= t; ++j) {
                    full += taps[j] * input[t - j];
                }
                // The reference may add its products in another order, so it is held to a
                // tolerance; the filter's two forms must agree exactly.
                ASSERT_NEAR(output[t], full, 1e-12)
                    << n << " taps, zeros at parity " << zero_parity << ", " << t;
                ASSERT_EQ(output[t], single->process(input[t])) << n << " taps, " << t;
            }
        }
    }
}

// The float filter: blocks give its sample-by-sample outputs to the bit, dense taps and every other
// one zero alike, and those stay within float rounding of the double filter's.
TEST(FloatFirFilter, BlocksMatchItsSamplesAndTheDoubleFilter) {
    for (const std::size_t n : {5u, 49u, 105u}) {
        for (const bool alternate : {false, true}) {
            std::vector<double> taps = taps_of_length(n);
            // With `alternate` false the loop ends at once and the taps stay dense.
            for (std::size_t j = 1; alternate && j < n; j += 2) {
                taps[j] = 0.0;
            }
            auto blocked = FloatFirFilter::create(taps);
            auto single = FloatFirFilter::create(taps);
            auto exact = FirFilter::create(taps);
            ASSERT_TRUE(blocked.has_value() && single.has_value() && exact.has_value());
            std::vector<float> input(1500);
            for (std::size_t t = 0; t < input.size(); ++t) {
                input[t] = static_cast<float>(std::sin(0.37 * static_cast<double>(t)));
            }
            std::vector<float> output(input.size());
            blocked->process_block(std::span(input).first(700), std::span(output).first(700));
            blocked->process_block(std::span(input).subspan(700), std::span(output).subspan(700));
            // Holds the sum of the absolute taps, not the largest one. Inputs lie within -1 to 1,
            // so this bounds the output and sets the scale of the allowed rounding error: for five
            // dense taps it is 1.45, a tolerance of 1.45e-6.
            double largest_tap = 0.0;
            for (const double tap : taps) {
                largest_tap += std::fabs(tap);
            }
            for (std::size_t t = 0; t < input.size(); ++t) {
                ASSERT_EQ(output[t], single->process(input[t])) << n << " taps, " << t;
                ASSERT_NEAR(output[t], exact->process(input[t]), 1e-6 * largest_tap) << n << " taps, " << t;
            }
        }
    }
}

// 1e39 is finite as a double but above the float maximum of about 3.4e38, so the float filter must
// judge the taps by their narrowed values.
TEST(FloatFirFilter, RefusesTapsBeyondTheFloatRange) {
    EXPECT_EQ(FloatFirFilter::create({0.5, 1e39}).error(), FilterError::NonFiniteCoefficients);
    EXPECT_TRUE(FirFilter::create({0.5, 1e39}).has_value());
}

}  // namespace
}  // namespace tessaron::dsp
