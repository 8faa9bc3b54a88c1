/*
 * Builds SstvError values and words them in two forms, a display sentence and a debug form. The
 * named constructors set `kind` and just the fields that kind uses; both formatters switch on
 * `kind` and read those same fields back. Five kinds share `value`, so its meaning comes from
 * `kind` alone. A new kind needs a case in both switches, or it falls through to the generic text.
 */
#include "sstv/error.hpp"

#include <fmt/format.h>

namespace tessaron::sstv {

// Fields not named in the initialiser keep their defaults from the struct. The defaulted
// operator== compares all fields, so two errors built this way with the same mode are equal.
SstvError SstvError::unsupported_tx_mode(SstvMode mode) {
    return {.kind = SstvErrorKind::UnsupportedTxMode, .mode = mode};
}
SstvError SstvError::unsupported_rx_mode(SstvMode mode) {
    return {.kind = SstvErrorKind::UnsupportedRxMode, .mode = mode};
}
// The offset is stored in the shared `value` field and gets its name back in the texts: 7 becomes
// "block offset 7" and "offset: 7".
SstvError SstvError::invalid_demodulated_sample(std::size_t offset) {
    return {.kind = SstvErrorKind::InvalidDemodulatedSample, .value = offset};
}
// `value` holds the expected position and `actual` the one received. Both are plain 64-bit
// integers, so swapped arguments would compile: (10, 12) must read "expected sample 10, got 12".
SstvError SstvError::demodulated_gap(std::uint64_t expected, std::uint64_t actual) {
    return {.kind = SstvErrorKind::DemodulatedGap, .value = expected, .actual = actual};
}
SstvError SstvError::sample_discarded(std::uint64_t sample) {
    return {.kind = SstvErrorKind::SampleDiscarded, .value = sample};
}
// Carries the limit itself, which the display text shows as the maximum, not the number of samples
// that went over it.
SstvError SstvError::staging_capacity_exceeded(std::size_t max_samples) {
    return {.kind = SstvErrorKind::StagingCapacityExceeded, .value = max_samples};
}
SstvError SstvError::insufficient_staged_data(std::uint64_t required_sample) {
    return {.kind = SstvErrorKind::InsufficientStagedData, .value = required_sample};
}
// Both parameters have one type, so only their order tells them apart: the required size first,
// the size received second.
SstvError SstvError::tx_image_size_mismatch(ImageSize expected, ImageSize actual) {
    return {.kind = SstvErrorKind::TxImageSizeMismatch, .expected_size = expected, .actual_size = actual};
}

// Doubled braces are fmt's escape for a literal brace, so 320 by 256 gives "ImageSize { width:
// 320, height: 256 }". Both formatters below embed this form for a size mismatch.
std::string debug_string(const ImageSize& size) {
    return fmt::format("ImageSize {{ width: {}, height: {} }}", size.width, size.height);
}

std::string to_string(const SstvError& error) {
    // There is no default case, which lets a compiler that checks enum switches point out a kind
    // left unhandled.
    switch (error.kind) {
        case SstvErrorKind::EmptyImage:
            return "image dimensions must be non-zero";
        case SstvErrorKind::InvalidPixelCount:
            return "pixel count does not match image dimensions";
        case SstvErrorKind::ImageSizeOverflow:
            return "image dimensions overflow the address space";
        case SstvErrorKind::TimeOverflow:
            return "SSTV time arithmetic overflow";
        case SstvErrorKind::UnsupportedTxMode:
            // The mode is written by its identifier, "Avt90", not by its catalogue name, "AVT 90".
            // mode_identifier() indexes a table without a range check, so `mode` must be one of
            // the enumerators.
            return fmt::format("transmit encoding is not implemented for {}", mode_identifier(error.mode));
        case SstvErrorKind::UnsupportedRxMode:
            return fmt::format("receive decoding is not implemented for {}", mode_identifier(error.mode));
        case SstvErrorKind::InvalidSampleRate:
            return "receive sample rate must be non-zero";
        case SstvErrorKind::DemodulatedLengthMismatch:
            return "demodulated frequency and synchronization lengths differ";
        case SstvErrorKind::InvalidDemodulatedSample:
            return fmt::format("invalid demodulated value at block offset {}", error.value);
        case SstvErrorKind::DemodulatedGap:
            return fmt::format("non-contiguous demodulated block: expected sample {}, got {}", error.value,
                               error.actual);
        case SstvErrorKind::SamplePositionOverflow:
            return "receive sample position overflow";
        case SstvErrorKind::SampleDiscarded:
            return fmt::format("sample {} was already discarded", error.value);
        case SstvErrorKind::RasterNotAcquired:
            return "stable raster synchronization was not acquired";
        case SstvErrorKind::StagingCapacityExceeded:
            return fmt::format("receive staging capacity exceeded (maximum {} samples)", error.value);
        case SstvErrorKind::InsufficientStagedSync:
            return "insufficient staged synchronization observations";
        case SstvErrorKind::InsufficientStagedData:
            return fmt::format("staged receive data does not cover required sample {}", error.value);
        case SstvErrorKind::StagingDisabled:
            return "receive sample staging is disabled";
        case SstvErrorKind::RxAlreadyComplete:
            return "receive decoder is already complete";
        case SstvErrorKind::RxNotComplete:
            return "receive decoder is not complete";
        case SstvErrorKind::TxImageSizeMismatch:
            return fmt::format("transmit image size mismatch: expected {}, got {}",
                               debug_string(error.expected_size), debug_string(error.actual_size));
    }
    // All 20 enumerators return above, so this is reached only when `kind` holds some other value,
    // such as one cast from an integer. It also keeps control from running off the end of a
    // function that must return a string.
    return "unknown SSTV error";
}

// The form follows the data: a kind without data is its bare name, a mode stands in parentheses as
// in "UnsupportedTxMode(Avt90)", and other data stands in braces with field names.
std::string debug_string(const SstvError& error) {
    switch (error.kind) {
        case SstvErrorKind::EmptyImage:
            return "EmptyImage";
        case SstvErrorKind::InvalidPixelCount:
            return "InvalidPixelCount";
        case SstvErrorKind::ImageSizeOverflow:
            return "ImageSizeOverflow";
        case SstvErrorKind::TimeOverflow:
            return "TimeOverflow";
        case SstvErrorKind::UnsupportedTxMode:
            return fmt::format("UnsupportedTxMode({})", mode_identifier(error.mode));
        case SstvErrorKind::UnsupportedRxMode:
            return fmt::format("UnsupportedRxMode({})", mode_identifier(error.mode));
        case SstvErrorKind::InvalidSampleRate:
            return "InvalidSampleRate";
        case SstvErrorKind::DemodulatedLengthMismatch:
            return "DemodulatedLengthMismatch";
        case SstvErrorKind::InvalidDemodulatedSample:
            // The field names printed for `value` are chosen here, per kind: offset, expected,
            // sample, max_samples or required_sample. The struct's own name for the field does not
            // appear.
            return fmt::format("InvalidDemodulatedSample {{ offset: {} }}", error.value);
        case SstvErrorKind::DemodulatedGap:
            return fmt::format("DemodulatedGap {{ expected: {}, actual: {} }}", error.value, error.actual);
        case SstvErrorKind::SamplePositionOverflow:
            return "SamplePositionOverflow";
        case SstvErrorKind::SampleDiscarded:
            return fmt::format("SampleDiscarded {{ sample: {} }}", error.value);
        case SstvErrorKind::RasterNotAcquired:
            return "RasterNotAcquired";
        case SstvErrorKind::StagingCapacityExceeded:
            return fmt::format("StagingCapacityExceeded {{ max_samples: {} }}", error.value);
        case SstvErrorKind::InsufficientStagedSync:
            return "InsufficientStagedSync";
        case SstvErrorKind::InsufficientStagedData:
            return fmt::format("InsufficientStagedData {{ required_sample: {} }}", error.value);
        case SstvErrorKind::StagingDisabled:
            return "StagingDisabled";
        case SstvErrorKind::RxAlreadyComplete:
            return "RxAlreadyComplete";
        case SstvErrorKind::RxNotComplete:
            return "RxNotComplete";
        case SstvErrorKind::TxImageSizeMismatch:
            // The sizes are formatted first and inserted as finished strings, so their single
            // braces are not read as part of this format string.
            return fmt::format("TxImageSizeMismatch {{ expected: {}, actual: {} }}",
                               debug_string(error.expected_size), debug_string(error.actual_size));
    }
    return "Unknown";
}

}  // namespace tessaron::sstv
