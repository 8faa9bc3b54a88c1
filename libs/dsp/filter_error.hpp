// The failures of building a filter, an oscillator or a resonator.
// The set is fixed: the application error wraps a FilterError and shows its text unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace tessaron::dsp {

enum class FilterError : std::uint8_t {
    InvalidAttenuation,
    InvalidBandwidth,
    BufferLengthMismatch,
    NonFiniteCoefficients,
    CoefficientCountMismatch,
    InvalidFrequency,
    NonFiniteGain,
    InvalidOrder,
    InvalidRipple,
    InvalidRate,
    InvalidTransformLength,
};

// The display text of `error`.
std::string to_string(FilterError error);

}  // namespace tessaron::dsp
