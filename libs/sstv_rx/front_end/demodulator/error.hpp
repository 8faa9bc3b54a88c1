// The failures of the receive front end that demodulates captured audio, each with its display
// text. The application error carries it unchanged.
#pragma once

#include "dsp/filter_error.hpp"

#include <cstdint>
#include <string>

namespace tessaron::rx {

enum class DemodulatorErrorKind : std::uint8_t {
    SampleRateTooLow,  // rate
    NonFiniteSample,   // sample_index
    Finished,
    PositionOverflow,
    Filter,  // filter
    NoVisCode,
};

struct DemodulatorError {
    DemodulatorErrorKind kind = DemodulatorErrorKind::Finished;
    std::uint32_t rate = 0;          // Hz
    std::uint64_t sample_index = 0;  // counted from the front end's first sample
    dsp::FilterError filter{};

    static DemodulatorError sample_rate_too_low(std::uint32_t rate) {
        return {DemodulatorErrorKind::SampleRateTooLow, rate, 0, {}};
    }
    static DemodulatorError non_finite_sample(std::uint64_t sample_index) {
        return {DemodulatorErrorKind::NonFiniteSample, 0, sample_index, {}};
    }
    static DemodulatorError filter_failure(dsp::FilterError error) {
        return {DemodulatorErrorKind::Filter, 0, 0, error};
    }

    friend bool operator==(const DemodulatorError&, const DemodulatorError&) = default;
};

// "sample rate {} Hz is too low for SSTV", "PCM sample {} is not finite", ...; Filter shows the
// FilterError's own text.
std::string to_string(const DemodulatorError& error);

}  // namespace tessaron::rx
