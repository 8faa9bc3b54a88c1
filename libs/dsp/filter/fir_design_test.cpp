/*
 * Exercises `design_fir_bandpass` on the specs the receive front end would use and on specs it
 * must refuse. The valid tests start from `receive_bandpass`, design the taps, then judge them in
 * two ways: `magnitude_at` sums the frequency response straight from the taps, while
 * `measured_peak` runs a sine through a real `FirFilter`. The refusal tests start from one valid
 * spec, `BASE`, change it through `with` and compare the error returned. Both parameterized suites
 * draw their cases from plain structs that print themselves by rate or by name.
 */
#include "dsp/filter/fir_design.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <ostream>

#include "dsp/filter/fir.hpp"

namespace tessaron::dsp {
namespace {

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The band-pass the receive front end asks for at `rate`.
FirSpec receive_bandpass(double rate) {
    // The order grows with the rate so that the filter spans about the same time at each rate. At
    // 48000 Hz, 24 * 48000 / 11025 = 104.49 rounds to 104.
    double order = std::round(24.0 * rate / 11025.0);
    order = std::max(order, 12.0);
    auto whole = static_cast<std::uint32_t>(order);
    // An odd order is raised by one, because the design refuses odd orders. At 8000 Hz, 17.41
    // rounds to 17 and becomes 18.
    whole += whole % 2;
    return FirSpec{
        .order = whole,
        .sample_rate = rate,
        .low_hz = 1000.0,
        .high_hz = std::min(rate / 2.0 - 100.0, 2600.0),
        .attenuation_db = 20.0,
        .gain = 1.0,
        .kind = 2,
    };
}

// The response at one frequency, found as the sum of tap k times e^(-i 2 pi f k / rate). It needs
// no running filter, so it checks the design apart from `FirFilter`.
double magnitude_at(const std::vector<double>& taps, double frequency, double rate) {
    std::complex<double> sum = 0.0;
    for (std::size_t k = 0; k < taps.size(); ++k) {
        sum += taps[k] * std::polar(1.0, -2.0 * std::numbers::pi * frequency * static_cast<double>(k) / rate);
    }
    return std::abs(sum);
}

// Peak output of the running filter once a sine of `frequency` has filled it.
double measured_peak(const std::vector<double>& taps, double frequency, double rate) {
    auto filter = FirFilter::create(taps);
    EXPECT_TRUE(filter.has_value());
    double peak = 0.0;
    // The first `taps.size()` outputs are left out of the peak, since until then part of the
    // history still holds the initial zeros and the output is a start-up transient.
    const std::size_t settle = taps.size();
    // The cast drops the fraction of a period, up to one sample in each of the four periods, and
    // the final 4 makes up for it. At 1800 Hz and 48000 Hz a period is 26.67 samples, so 4 * 26 +
    // 4 = 108 samples cover four full periods.
    for (std::size_t t = 0; t < settle + 4 * static_cast<std::size_t>(rate / frequency) + 4; ++t) {
        const double y =
            filter->process(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(t) / rate));
        if (t >= settle) {
            peak = std::max(peak, std::fabs(y));
        }
    }
    return peak;
}

struct TapCountCase {
    double rate;
    std::uint32_t order;

    // GoogleTest finds this by argument-dependent lookup and prints the rate in place of the raw
    // bytes of the struct.
    friend void PrintTo(const TapCountCase& c, std::ostream* os) { *os << c.rate << " Hz"; }
};

class FirBandpassTaps : public testing::TestWithParam<TapCountCase> {};

TEST_P(FirBandpassTaps, HasOrderPlusOneSymmetricTaps) {
    const FirSpec spec = receive_bandpass(GetParam().rate);
    // Checks the rounding in `receive_bandpass` first, so a wrong order is not mistaken for a
    // fault of the design.
    ASSERT_EQ(spec.order, GetParam().order);
    auto taps = design_fir_bandpass(spec);
    ASSERT_TRUE(taps.has_value());
    ASSERT_EQ(taps->size(), spec.order + 1);
    for (std::size_t i = 0; i < taps->size(); ++i) {
        // Mirrored taps must match to the bit, not just closely. The symmetry gives the filter
        // linear phase: each frequency is delayed by order / 2 samples.
        EXPECT_EQ((*taps)[i], (*taps)[taps->size() - 1 - i]) << "tap " << i;
        EXPECT_TRUE(std::isfinite((*taps)[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(ReceiveRates, FirBandpassTaps,
                         testing::Values(TapCountCase{48000.0, 104}, TapCountCase{44100.0, 96},
                                         TapCountCase{11025.0, 24}, TapCountCase{8000.0, 18}));

TEST(FirBandpass, PassesTheSstvBandAndStopsLowFrequencies) {
    constexpr double rate = 48000.0;
    auto taps = design_fir_bandpass(receive_bandpass(rate));
    ASSERT_TRUE(taps.has_value());
    EXPECT_NEAR(magnitude_at(*taps, 1800.0, rate), 1.0, 0.05);
    // The same gain through the running filter. A sampled sine may miss its exact crest, so the
    // measured peak can lie slightly under the true amplitude; the tolerance leaves room for that.
    EXPECT_NEAR(measured_peak(*taps, 1800.0, rate), 1.0, 0.05);
    // The unwindowed design leaks through its side lobes: about 25 dB down at 100 Hz, and at least
    // 20 dB everywhere below 600 Hz.
    EXPECT_LE(20.0 * std::log10(magnitude_at(*taps, 100.0, rate)), -24.0);
    EXPECT_LE(20.0 * std::log10(measured_peak(*taps, 100.0, rate)), -24.0);
    for (double f = 0.0; f < 600.0; f += 10.0) {
        EXPECT_LE(20.0 * std::log10(magnitude_at(*taps, f, rate)), -20.0) << f << " Hz";
    }
}

// The wide band the receive front end reads a clean signal through. Unwindowed, its sharp edges
// ripple across the SSTV tones (which rings at every step of frequency); under the Blackman window
// the tones pass flat and the stop band lies far down.
TEST(FirBandpass, BlackmanWindowFlattensTheBandAndDeepensTheStop) {
    constexpr double rate = 48000.0;
    FirSpec spec = receive_bandpass(rate);
    spec.low_hz = 100.0;
    spec.high_hz = 4800.0;
    // Spread of the response in dB over 1100 to 2400 Hz. `highest` starts at 0 dB, so a response
    // that stays below unit gain is measured down from 0 dB rather than from its own maximum.
    const auto ripple_db = [&](const std::vector<double>& taps) {
        double lowest = 1e9;
        double highest = 0.0;
        for (double f = 1100.0; f <= 2400.0; f += 10.0) {
            const double db = 20.0 * std::log10(magnitude_at(taps, f, rate));
            lowest = std::min(lowest, db);
            highest = std::max(highest, db);
        }
        return highest - lowest;
    };
    const auto plain = design_fir_bandpass(spec);
    // The two designs differ in the window alone, so any difference in ripple comes from it.
    spec.window = FirWindow::Blackman;
    const auto windowed = design_fir_bandpass(spec);
    ASSERT_TRUE(plain.has_value() && windowed.has_value());
    ASSERT_EQ(windowed->size(), plain->size());
    EXPECT_GT(ripple_db(*plain), 0.5);
    EXPECT_LT(ripple_db(*windowed), 0.05);
    EXPECT_NEAR(magnitude_at(*windowed, 1800.0, rate), 1.0, 0.01);
    // The check starts well above the 4800 Hz edge, because a windowed filter of this length falls
    // off gradually. A level of -80 dB is a factor of 1e-4.
    for (double f = 9000.0; f < rate / 2.0; f += 250.0) {
        EXPECT_LE(20.0 * std::log10(magnitude_at(*windowed, f, rate)), -80.0) << f << " Hz";
    }
}

TEST(FirBandpass, GainScalesEveryTap) {
    FirSpec spec = receive_bandpass(48000.0);
    auto unit = design_fir_bandpass(spec);
    spec.gain = 2.0;
    auto doubled = design_fir_bandpass(spec);
    ASSERT_TRUE(unit.has_value() && doubled.has_value());
    for (std::size_t i = 0; i < unit->size(); ++i) {
        // Doubling a binary floating-point number only raises its exponent, so exact equality can
        // be asked for here; a gain such as 3 could round differently.
        EXPECT_EQ((*doubled)[i], 2.0 * (*unit)[i]);
    }
}

struct InvalidSpecCase {
    // Also becomes the suffix of the test name, so it must be unique in the suite and hold only
    // characters GoogleTest accepts there, which rules out spaces.
    const char* name;
    FirSpec spec;
    FilterError error;

    friend void PrintTo(const InvalidSpecCase& c, std::ostream* os) { *os << c.name; }
};

// Takes the spec by value and returns the changed copy, so `BASE` stays the same for every case.
FirSpec with(FirSpec spec, auto change) {
    change(spec);
    return spec;
}

class FirBandpassInvalid : public testing::TestWithParam<InvalidSpecCase> {};

TEST_P(FirBandpassInvalid, IsRefused) {
    EXPECT_EQ(design_fir_bandpass(GetParam().spec).error(), GetParam().error);
}

// Valid as it stands, so a refusal can be put down to the fields a case changes.
const FirSpec BASE = receive_bandpass(48000.0);

// `OrderBeforeRate` breaks two rules at once and expects `InvalidOrder`, which fixes the order of
// the checks. `HighAtNyquist` sets exactly 48000 / 2 = 24000 to show that the limit itself is
// excluded. `HighSubnormal` also moves the low edge to 0, so that low stays below high and the
// tiny high edge is what gets refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirBandpassInvalid,
    testing::Values(
        InvalidSpecCase{"OddOrder", with(BASE, [](FirSpec& s) { s.order = 13; }), FilterError::InvalidOrder},
        InvalidSpecCase{"ZeroOrder", with(BASE, [](FirSpec& s) { s.order = 0; }), FilterError::InvalidOrder},
        InvalidSpecCase{"OrderBeforeRate", with(BASE, [](FirSpec& s) { s.order = 3, s.sample_rate = 0.0; }),
                        FilterError::InvalidOrder},
        InvalidSpecCase{"ZeroRate", with(BASE, [](FirSpec& s) { s.sample_rate = 0.0; }),
                        FilterError::InvalidRate},
        InvalidSpecCase{"NegativeRate", with(BASE, [](FirSpec& s) { s.sample_rate = -48000.0; }),
                        FilterError::InvalidRate},
        InvalidSpecCase{"NanRate", with(BASE, [](FirSpec& s) { s.sample_rate = NAN_VALUE; }),
                        FilterError::InvalidRate},
        InvalidSpecCase{"InfiniteRate", with(BASE, [](FirSpec& s) { s.sample_rate = INF; }),
                        FilterError::InvalidRate},
        InvalidSpecCase{"HighAtNyquist", with(BASE, [](FirSpec& s) { s.high_hz = 24000.0; }),
                        FilterError::InvalidFrequency},
        InvalidSpecCase{"HighAboveNyquist", with(BASE, [](FirSpec& s) { s.high_hz = 30000.0; }),
                        FilterError::InvalidFrequency},
        InvalidSpecCase{"HighNan", with(BASE, [](FirSpec& s) { s.high_hz = NAN_VALUE; }),
                        FilterError::InvalidFrequency},
        InvalidSpecCase{"HighSubnormal", with(BASE, [](FirSpec& s) { s.low_hz = 0.0, s.high_hz = 1e-310; }),
                        FilterError::InvalidFrequency},
        InvalidSpecCase{"LowEqualsHigh", with(BASE, [](FirSpec& s) { s.low_hz = s.high_hz; }),
                        FilterError::InvalidFrequency},
        InvalidSpecCase{"LowAboveNyquist", with(BASE, [](FirSpec& s) { s.low_hz = 25000.0; }),
                        FilterError::InvalidFrequency},
        InvalidSpecCase{"LowNan", with(BASE, [](FirSpec& s) { s.low_hz = NAN_VALUE; }),
                        FilterError::InvalidFrequency},
        InvalidSpecCase{"LowMinusInfinity", with(BASE, [](FirSpec& s) { s.low_hz = -INF; }),
                        FilterError::InvalidFrequency},
        InvalidSpecCase{"LowNegative", with(BASE, [](FirSpec& s) { s.low_hz = -10.0; }),
                        FilterError::InvalidFrequency}),
    [](const testing::TestParamInfo<InvalidSpecCase>& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace tessaron::dsp
