/*
 * Turns each filter failure code into its fixed display text; it keeps no state and returns a new
 * string on each call.
 */
#include "dsp/filter_error.hpp"

namespace tessaron::dsp {

std::string to_string(FilterError error) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // one added without a text.
    switch (error) {
        case FilterError::InvalidAttenuation:
            return "attenuation must be finite and non-negative";
        case FilterError::InvalidBandwidth:
            return "bandwidth must be finite and non-negative";
        case FilterError::BufferLengthMismatch:
            return "buffer length does not match the required length";
        case FilterError::NonFiniteCoefficients:
            return "filter coefficients must be finite";
        case FilterError::CoefficientCountMismatch:
            return "coefficient count does not match the filter order";
        case FilterError::InvalidFrequency:
            return "frequency must be finite and within the Nyquist interval";
        case FilterError::NonFiniteGain:
            return "gain must be finite";
        case FilterError::InvalidOrder:
            return "filter order is invalid";
        case FilterError::InvalidRipple:
            return "passband ripple must be finite and positive";
        case FilterError::InvalidRate:
            return "sample rate must be finite and positive";
        case FilterError::InvalidTransformLength:
            return "transform length must be a power of two of at least two";
    }
    // Reached only by a value that matches no enumerator, such as 11 cast to the enum, whose last
    // value is 10.
    return "unknown filter error";
}

}  // namespace tessaron::dsp
