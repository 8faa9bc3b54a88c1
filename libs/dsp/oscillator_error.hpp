// The failures of driving an oscillator from a tone schedule.
// The application error wraps an OscillatorError and shows its text unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace tessaron::dsp {

enum class OscillatorError : std::uint8_t {
    RateBelowTwo,
    AboveNyquist,
    DeadlinesNotIncreasing,
    DeadlineOutOfRange,
};

// The display text of `error`.
std::string to_string(OscillatorError error);

}  // namespace tessaron::dsp
