// The line decoder's error: one kind per failure of decoding, staging, clock placement and rebuild,
// with the data a few of them carry, one display text per kind and a debug form naming the kind and
// its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sstv/image/mode.hpp"

namespace tessaron::rx {

enum class DecoderErrorKind : std::uint8_t {
    TimeOverflow,
    UnsupportedRxMode,
    InvalidSampleRate,
    DemodulatedLengthMismatch,
    InvalidDemodulatedSample,
    DemodulatedGap,
    SamplePositionOverflow,
    SampleDiscarded,
    RasterNotAcquired,
    StagingCapacityExceeded,
    InsufficientStagedSync,
    InsufficientStagedData,
    StagingDisabled,
    RxAlreadyComplete,
    RxNotComplete,
};

// Build one with the named constructors for kinds that carry data, or as DecoderError{kind}.
struct DecoderError {
    DecoderErrorKind kind;
    sstv::SstvMode mode = sstv::SstvMode::Robot36;  // UnsupportedRxMode
    // InvalidDemodulatedSample: offset; DemodulatedGap: expected; SampleDiscarded: sample;
    // StagingCapacityExceeded: max_samples; InsufficientStagedData: required_sample.
    std::uint64_t value = 0;
    std::uint64_t actual = 0;  // DemodulatedGap

    static DecoderError unsupported_rx_mode(sstv::SstvMode mode);
    static DecoderError invalid_demodulated_sample(std::size_t offset);
    static DecoderError demodulated_gap(std::uint64_t expected, std::uint64_t actual);
    static DecoderError sample_discarded(std::uint64_t sample);
    static DecoderError staging_capacity_exceeded(std::size_t max_samples);
    static DecoderError insufficient_staged_data(std::uint64_t required_sample);

    friend bool operator==(const DecoderError&, const DecoderError&) = default;
};

// The display text, e.g. "receive decoding is not implemented for Avt90".
std::string to_string(const DecoderError& error);
// The debug form, e.g. "DemodulatedGap { expected: 10, actual: 12 }".
std::string debug_string(const DecoderError& error);

}  // namespace tessaron::rx
