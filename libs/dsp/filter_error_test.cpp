/*
 * Pins the numeric values and the display texts of two error enums, the filter's and the
 * oscillator's. Each test lists its enumerators in declaration order and walks the list by index,
 * so a row's position doubles as the value expected of its enumerator. The loops visit only the
 * rows listed, so a new enumerator needs a row of its own to be checked.
 */
#include "dsp/filter_error.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "dsp/oscillator_error.hpp"

namespace tessaron::dsp {
namespace {

TEST(FilterError, VariantsKeepTheirOrderAndTexts) {
    const std::vector<std::pair<FilterError, const char*>> cases = {
        {FilterError::InvalidAttenuation, "attenuation must be finite and non-negative"},
        {FilterError::InvalidBandwidth, "bandwidth must be finite and non-negative"},
        {FilterError::BufferLengthMismatch, "buffer length does not match the required length"},
        {FilterError::NonFiniteCoefficients, "filter coefficients must be finite"},
        {FilterError::CoefficientCountMismatch, "coefficient count does not match the filter order"},
        {FilterError::InvalidFrequency, "frequency must be finite and within the Nyquist interval"},
        {FilterError::NonFiniteGain, "gain must be finite"},
        {FilterError::InvalidOrder, "filter order is invalid"},
        {FilterError::InvalidRipple, "passband ripple must be finite and positive"},
        {FilterError::InvalidRate, "sample rate must be finite and positive"},
        {FilterError::InvalidTransformLength, "transform length must be a power of two of at least two"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The cast gives the underlying number: InvalidFrequency stands in row 5 and so must equal
        // 5.
        EXPECT_EQ(static_cast<std::size_t>(cases[i].first), i);
        // The left side is a std::string, so this compares characters, not pointers.
        EXPECT_EQ(to_string(cases[i].first), cases[i].second);
    }
}

TEST(OscillatorError, VariantsKeepTheirOrderAndTexts) {
    const std::vector<std::pair<OscillatorError, const char*>> cases = {
        {OscillatorError::RateBelowTwo, "sample rate must be at least 2 Hz"},
        {OscillatorError::AboveNyquist, "tone frequency must be below the Nyquist frequency"},
        {OscillatorError::DeadlinesNotIncreasing, "tone deadlines must be strictly increasing"},
        {OscillatorError::DeadlineOutOfRange, "tone deadline exceeds the supported sample range"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // RateBelowTwo must be 0 and DeadlineOutOfRange 3; swapping two enumerators fails both of
        // their rows.
        EXPECT_EQ(static_cast<std::size_t>(cases[i].first), i);
        EXPECT_EQ(to_string(cases[i].first), cases[i].second);
    }
}

}  // namespace
}  // namespace tessaron::dsp
