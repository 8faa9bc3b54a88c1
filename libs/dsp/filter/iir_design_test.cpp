/*
 * Checks the low-pass designs through their coefficients and by running the filters. `butterworth`
 * and `chebyshev` build specs, `design_iir_lowpass` turns them into a filter, and the helpers work
 * out DC gain and magnitude from its sections without processing a sample. Two tests then run a
 * filter over time, to see it settle and to see it decay to zero. The last group holds the
 * refusals, together with two specs at the edge of what the validation looks at.
 */
#include "dsp/filter/iir_design.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <ostream>

namespace tessaron::dsp {
namespace {

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The defaults let a test name just the order, while a refusal case can override the rate or the
// cutoff.
IirSpec butterworth(std::uint32_t order, double rate = 48000.0, double cutoff = 1800.0) {
    return IirSpec{.kind = IirKind::Butterworth,
                   .ripple_db = 0.0,
                   .order = order,
                   .sample_rate = rate,
                   .cutoff_hz = cutoff};
}

IirSpec chebyshev(std::uint32_t order, double ripple_db) {
    return IirSpec{.kind = IirKind::ChebyshevI,
                   .ripple_db = ripple_db,
                   .order = order,
                   .sample_rate = 48000.0,
                   .cutoff_hz = 1800.0};
}

// At DC z is 1, so the transfer function reduces to the sum of the numerator over the sum of the
// denominator.
double section_dc_gain(const BiquadSection& s) {
    return (s.b0 + s.b1 + s.b2) / (1.0 + s.a1 + s.a2);
}

double dc_gain(const IirFilter& filter) {
    double gain = 1.0;
    for (const BiquadSection& section : filter.sections()) {
        gain *= section_dc_gain(section);
    }
    return gain;
}

// Evaluates H(z) on the unit circle, with `z1` standing for z^-1 and `z2` for z^-2. Sections in
// cascade multiply, so one running product gives the whole response.
double magnitude_at(const IirFilter& filter, double frequency, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> response = 1.0;
    for (const BiquadSection& s : filter.sections()) {
        response *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    }
    return std::abs(response);
}

TEST(IirLowpass, SectionCountsFollowTheOrder) {
    for (std::uint32_t order = 1; order <= 8; ++order) {
        for (const IirSpec& spec : {butterworth(order), chebyshev(order, 1.0)}) {
            auto filter = design_iir_lowpass(spec);
            ASSERT_TRUE(filter.has_value()) << order;
            const auto& sections = filter->sections();
            // Order 5, for example, gives 5 / 2 + 1 = 3 sections, the last of them first-order.
            ASSERT_EQ(sections.size(), order / 2 + order % 2) << order;
            for (std::size_t k = 0; k < order / 2; ++k) {
                EXPECT_NE(sections[k].b2, 0.0);
                EXPECT_NE(sections[k].a2, 0.0);
            }
            if (order % 2 == 1) {
                EXPECT_EQ(sections.back().b2, 0.0);
                EXPECT_EQ(sections.back().a2, 0.0);
                // Exact equality holds because the design computes both coefficients with the same
                // expression.
                EXPECT_EQ(sections.back().b0, sections.back().b1);
            }
        }
    }
}

TEST(IirLowpass, ButterworthHasUnitDcGainPerSectionAndHalfPowerAtCutoff) {
    for (std::uint32_t order = 1; order <= 8; ++order) {
        auto filter = design_iir_lowpass(butterworth(order));
        ASSERT_TRUE(filter.has_value());
        for (const BiquadSection& section : filter->sections()) {
            EXPECT_NEAR(section_dc_gain(section), 1.0, 1e-12) << order;
        }
        // Half power is a magnitude of sqrt(0.5), whatever the order. The tight tolerance depends
        // on the prewarped cutoff; without it the half-power point would lie off 1800 Hz.
        EXPECT_NEAR(magnitude_at(*filter, 1800.0, 48000.0), std::sqrt(0.5), 1e-9) << order;
        // 7200 Hz is four times the cutoff, where an analog Butterworth filter falls to roughly
        // 0.25^order. The bilinear transform stretches the ratio to about 4.3, so the digital
        // filter must lie below that figure.
        EXPECT_LT(magnitude_at(*filter, 7200.0, 48000.0), std::pow(0.25, order)) << order;
    }
}

TEST(IirLowpass, ChebyshevEvenOrderSitsAtTheBottomOfTheRippleAtDc) {
    for (double ripple : {0.1, 0.5, 1.0, 3.0}) {
        for (std::uint32_t order : {2u, 4u, 6u}) {
            auto filter = design_iir_lowpass(chebyshev(order, ripple));
            ASSERT_TRUE(filter.has_value());
            // With 1 dB of ripple the DC gain must be 10^(-1/20), about 0.891.
            EXPECT_NEAR(dc_gain(*filter), std::pow(10.0, -ripple / 20.0), 1e-12)
                << ripple << " dB, order " << order;
            double peak = 0.0;
            for (double f = 0.0; f <= 1800.0; f += 5.0) {
                peak = std::max(peak, magnitude_at(*filter, f, 48000.0));
            }
            // The 5 Hz grid can step past the exact crest of the ripple, so this tolerance is far
            // wider than the one at DC.
            EXPECT_NEAR(peak, 1.0, 1e-3) << ripple << " dB, order " << order;
        }
    }
}

// At an odd order the response has a ripple maximum at DC, so the design applies no scaling and
// the gain there stays 1.
TEST(IirLowpass, ChebyshevOddOrderHasUnitDcGain) {
    auto filter = design_iir_lowpass(chebyshev(3, 1.0));
    ASSERT_TRUE(filter.has_value());
    EXPECT_NEAR(dc_gain(*filter), 1.0, 1e-12);
}

TEST(IirFilter, RunningFilterSettlesToItsDcGain) {
    auto filter = design_iir_lowpass(butterworth(3));
    ASSERT_TRUE(filter.has_value());
    double output = 0.0;
    // 4800 samples are 0.1 s at 48000 Hz, many times the settling time of a filter with an 1800 Hz
    // cutoff.
    for (int t = 0; t < 4800; ++t) {
        output = filter->process(1.0);
    }
    EXPECT_NEAR(output, 1.0, 1e-9);
}

TEST(IirFilter, DecayEndsInExactZeroNotSubnormals) {
    // The 50 Hz cutoff puts the poles close to the unit circle, so the output fades slowly and
    // passes through the smallest normal doubles. Order 2 gives a single section, whose output on
    // zero input is just its `z1`.
    auto filter = design_iir_lowpass(butterworth(2, 48000.0, 50.0));
    ASSERT_TRUE(filter.has_value());
    filter->process(1.0);
    double output = 1.0;
    // Stops at the first exact zero. The limit on samples keeps the test finite if the state
    // should never be flushed.
    for (int t = 0; t < 2'000'000 && output != 0.0; ++t) {
        output = filter->process(0.0);
        ASSERT_FALSE(std::fpclassify(output) == FP_SUBNORMAL) << "sample " << t;
    }
    EXPECT_EQ(output, 0.0);
}

TEST(IirFilter, RefusesEmptyAndNonFiniteSections) {
    EXPECT_EQ(IirFilter::create({}).error(), FilterError::CoefficientCountMismatch);
    // The first section is valid and the second holds the NaN, so the check has to look past the
    // first.
    EXPECT_EQ(IirFilter::create({BiquadSection{.b0 = 1.0}, BiquadSection{.a1 = NAN_VALUE}}).error(),
              FilterError::NonFiniteCoefficients);
}

struct InvalidSpecCase {
    const char* name;
    IirSpec spec;
    FilterError error;

    friend void PrintTo(const InvalidSpecCase& c, std::ostream* os) { *os << c.name; }
};

class IirLowpassInvalid : public testing::TestWithParam<InvalidSpecCase> {};

TEST_P(IirLowpassInvalid, IsRefused) {
    EXPECT_EQ(design_iir_lowpass(GetParam().spec).error(), GetParam().error);
}

// `ZeroOrderBeforeRate` has both a zero order and a zero rate and expects `InvalidOrder`, which
// fixes the order of the checks. `CutoffAtNyquist` uses exactly 48000 / 2 to show that the upper
// limit is excluded. The ripple cases use `chebyshev`, since the ripple is only validated for that
// kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, IirLowpassInvalid,
    testing::Values(
        InvalidSpecCase{"ZeroOrder", butterworth(0), FilterError::InvalidOrder},
        InvalidSpecCase{"ZeroOrderBeforeRate", butterworth(0, 0.0), FilterError::InvalidOrder},
        InvalidSpecCase{"ZeroRate", butterworth(2, 0.0), FilterError::InvalidRate},
        InvalidSpecCase{"NegativeRate", butterworth(2, -8000.0), FilterError::InvalidRate},
        InvalidSpecCase{"NanRate", butterworth(2, NAN_VALUE), FilterError::InvalidRate},
        InvalidSpecCase{"InfiniteRate", butterworth(2, INF), FilterError::InvalidRate},
        InvalidSpecCase{"CutoffAtNyquist", butterworth(2, 48000.0, 24000.0), FilterError::InvalidFrequency},
        InvalidSpecCase{"ZeroCutoff", butterworth(2, 48000.0, 0.0), FilterError::InvalidFrequency},
        InvalidSpecCase{"NegativeCutoff", butterworth(2, 48000.0, -5.0), FilterError::InvalidFrequency},
        InvalidSpecCase{"NanCutoff", butterworth(2, 48000.0, NAN_VALUE), FilterError::InvalidFrequency},
        InvalidSpecCase{"ZeroRipple", chebyshev(2, 0.0), FilterError::InvalidRipple},
        InvalidSpecCase{"NegativeRipple", chebyshev(2, -1.0), FilterError::InvalidRipple},
        InvalidSpecCase{"NanRipple", chebyshev(2, NAN_VALUE), FilterError::InvalidRipple},
        InvalidSpecCase{"InfiniteRipple", chebyshev(2, INF), FilterError::InvalidRipple}),
    [](const testing::TestParamInfo<InvalidSpecCase>& case_info) { return case_info.param.name; });

// Even a NaN ripple must not reach the coefficients: validation skips it for this kind, and the
// design reads it only on the Chebyshev path.
TEST(IirLowpass, ButterworthIgnoresTheRipple) {
    IirSpec spec = butterworth(2);
    spec.ripple_db = NAN_VALUE;
    EXPECT_TRUE(design_iir_lowpass(spec).has_value());
}

// The ripple is positive and finite, so it passes validation. But 10^(1e-21) rounds to exactly 1,
// the square root becomes 0 and its reciprocal infinite, and `IirFilter::create` refuses the
// coefficients that follow.
TEST(IirLowpass, RippleTooSmallForDoublesGivesNonFiniteCoefficients) {
    EXPECT_EQ(design_iir_lowpass(chebyshev(2, 1e-20)).error(), FilterError::NonFiniteCoefficients);
}

}  // namespace
}  // namespace tessaron::dsp
