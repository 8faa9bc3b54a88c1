/*
 * Builds the errors that carry data and renders an error as text. Each factory sets the kind and
 * the field or fields that belong to it; the rest keep their defaults, so two errors built for the
 * same failure with the same data compare equal. The display and debug functions switch on the
 * kind and read just the fields that kind fills. A kind added to the enumeration therefore needs a
 * case in both, and a factory too if it carries data.
 */
#include "sstv_rx/decoder/input/decoder_error.hpp"

#include <fmt/format.h>

namespace tessaron::rx {

// The mode has its own field; value and actual stay 0, and neither text function reads them for
// this kind.
DecoderError DecoderError::unsupported_rx_mode(sstv::SstvMode mode) {
    return {.kind = DecoderErrorKind::UnsupportedRxMode, .mode = mode};
}
// The offset counts elements from the start of the block, not absolute samples; add the block's
// first_sample to get the position in the stream.
DecoderError DecoderError::invalid_demodulated_sample(std::size_t offset) {
    return {.kind = DecoderErrorKind::InvalidDemodulatedSample, .value = offset};
}
// The expected position travels in value. Both arguments have the same type, so swapping them
// compiles and silently reverses the report: (10, 12) must read as expected sample 10, got 12.
DecoderError DecoderError::demodulated_gap(std::uint64_t expected, std::uint64_t actual) {
    return {.kind = DecoderErrorKind::DemodulatedGap, .value = expected, .actual = actual};
}
DecoderError DecoderError::sample_discarded(std::uint64_t sample) {
    return {.kind = DecoderErrorKind::SampleDiscarded, .value = sample};
}
// The count widens into the 64-bit value field, which other kinds use for sample positions.
DecoderError DecoderError::staging_capacity_exceeded(std::size_t max_samples) {
    return {.kind = DecoderErrorKind::StagingCapacityExceeded, .value = max_samples};
}
DecoderError DecoderError::insufficient_staged_data(std::uint64_t required_sample) {
    return {.kind = DecoderErrorKind::InsufficientStagedData, .value = required_sample};
}

// The switch has no default, which lets a compiler warn when a kind lacks its case.
std::string to_string(const DecoderError& error) {
    switch (error.kind) {
        case DecoderErrorKind::TimeOverflow:
            return "SSTV time arithmetic overflow";
        case DecoderErrorKind::UnsupportedRxMode:
            return fmt::format("receive decoding is not implemented for {}",
                               sstv::mode_identifier(error.mode));
        case DecoderErrorKind::InvalidSampleRate:
            return "receive sample rate must be non-zero";
        case DecoderErrorKind::DemodulatedLengthMismatch:
            return "demodulated frequency and synchronization lengths differ";
        case DecoderErrorKind::InvalidDemodulatedSample:
            return fmt::format("invalid demodulated value at block offset {}", error.value);
        case DecoderErrorKind::DemodulatedGap:
            return fmt::format("non-contiguous demodulated block: expected sample {}, got {}", error.value,
                               error.actual);
        case DecoderErrorKind::SamplePositionOverflow:
            return "receive sample position overflow";
        case DecoderErrorKind::SampleDiscarded:
            return fmt::format("sample {} was already discarded", error.value);
        case DecoderErrorKind::RasterNotAcquired:
            return "stable raster synchronization was not acquired";
        case DecoderErrorKind::StagingCapacityExceeded:
            return fmt::format("receive staging capacity exceeded (maximum {} samples)", error.value);
        case DecoderErrorKind::InsufficientStagedSync:
            return "insufficient staged synchronization observations";
        case DecoderErrorKind::InsufficientStagedData:
            return fmt::format("staged receive data does not cover required sample {}", error.value);
        case DecoderErrorKind::StagingDisabled:
            return "receive sample staging is disabled";
        case DecoderErrorKind::RxAlreadyComplete:
            return "receive decoder is already complete";
        case DecoderErrorKind::RxNotComplete:
            return "receive decoder is not complete";
    }
    // Reached only when the kind holds a value outside the enumeration, since each case above
    // returns.
    return "unknown SSTV error";
}

std::string debug_string(const DecoderError& error) {
    switch (error.kind) {
        case DecoderErrorKind::TimeOverflow:
            return "TimeOverflow";
        case DecoderErrorKind::UnsupportedRxMode:
            return fmt::format("UnsupportedRxMode({})", sstv::mode_identifier(error.mode));
        case DecoderErrorKind::InvalidSampleRate:
            return "InvalidSampleRate";
        case DecoderErrorKind::DemodulatedLengthMismatch:
            return "DemodulatedLengthMismatch";
        case DecoderErrorKind::InvalidDemodulatedSample:
            // Doubled braces make fmt print a literal brace, while the single pair takes the
            // value: offset 7 gives InvalidDemodulatedSample { offset: 7 }.
            return fmt::format("InvalidDemodulatedSample {{ offset: {} }}", error.value);
        case DecoderErrorKind::DemodulatedGap:
            return fmt::format("DemodulatedGap {{ expected: {}, actual: {} }}", error.value, error.actual);
        case DecoderErrorKind::SamplePositionOverflow:
            return "SamplePositionOverflow";
        case DecoderErrorKind::SampleDiscarded:
            return fmt::format("SampleDiscarded {{ sample: {} }}", error.value);
        case DecoderErrorKind::RasterNotAcquired:
            return "RasterNotAcquired";
        case DecoderErrorKind::StagingCapacityExceeded:
            return fmt::format("StagingCapacityExceeded {{ max_samples: {} }}", error.value);
        case DecoderErrorKind::InsufficientStagedSync:
            return "InsufficientStagedSync";
        case DecoderErrorKind::InsufficientStagedData:
            return fmt::format("InsufficientStagedData {{ required_sample: {} }}", error.value);
        case DecoderErrorKind::StagingDisabled:
            return "StagingDisabled";
        case DecoderErrorKind::RxAlreadyComplete:
            return "RxAlreadyComplete";
        case DecoderErrorKind::RxNotComplete:
            return "RxNotComplete";
    }
    return "Unknown";
}

}  // namespace tessaron::rx
