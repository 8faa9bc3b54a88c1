/*
 * Turns a receive failure into display text by its kind, reading at most the one field that kind
 * fills in: the rate, the sample index or the filter error.
 */
#include "sstv_rx/front_end/demodulator/error.hpp"

namespace tessaron::rx {

std::string to_string(const DemodulatorError& error) {
    switch (error.kind) {
        case DemodulatorErrorKind::SampleRateTooLow:
            return "sample rate " + std::to_string(error.rate) + " Hz is too low for SSTV";
        case DemodulatorErrorKind::NonFiniteSample:
            return "PCM sample " + std::to_string(error.sample_index) + " is not finite";
        case DemodulatorErrorKind::Finished:
            return "demodulator stream is already finished";
        case DemodulatorErrorKind::PositionOverflow:
            return "PCM sample position overflow";
        case DemodulatorErrorKind::Filter:
            return dsp::to_string(error.filter);
        case DemodulatorErrorKind::NoVisCode:
            return "no supported conventional VIS code was detected";
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // about a new kind that has no text.
    return "demodulator failure";
}

}  // namespace tessaron::rx
