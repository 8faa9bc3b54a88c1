/*
 * Maps each tone schedule failure to its fixed display text, without keeping any state.
 */
#include "dsp/oscillator_error.hpp"

namespace tessaron::dsp {

std::string to_string(OscillatorError error) {
    switch (error) {
        case OscillatorError::RateBelowTwo:
            return "sample rate must be at least 2 Hz";
        case OscillatorError::AboveNyquist:
            return "tone frequency must be below the Nyquist frequency";
        case OscillatorError::DeadlinesNotIncreasing:
            return "tone deadlines must be strictly increasing";
        case OscillatorError::DeadlineOutOfRange:
            return "tone deadline exceeds the supported sample range";
    }
    // Every case returns, so only a number outside the enumerators, 4 or above, gets here.
    return "unknown oscillator error";
}

}  // namespace tessaron::dsp
