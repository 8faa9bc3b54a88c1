/*
 * Pins the exact wording of both text forms with a table that has one row per error kind. Each row
 * holds a ready-made error and its two expected strings, and a single loop runs them through
 * to_string and debug_string. A reworded message or a new kind needs its row changed or added
 * here.
 */
#include "sstv_rx/decoder/input/decoder_error.hpp"

#include <gtest/gtest.h>

namespace tessaron::rx {
namespace {

// Kinds with data are built through their factories and the others from the bare kind, so the
// table also covers which field a factory fills.
struct ErrorCase {
    DecoderError error;
    const char* text;
    const char* debug;
};

TEST(DecoderError, TextsAndDebugForms) {
    // The numbers differ from the field default of 0, so a value left unset would show in the
    // text. The largest 64-bit value proves that a position is neither narrowed nor printed as
    // signed.
    const ErrorCase cases[] = {
        {{DecoderErrorKind::TimeOverflow}, "SSTV time arithmetic overflow", "TimeOverflow"},
        {DecoderError::unsupported_rx_mode(sstv::SstvMode::Robot36),
         "receive decoding is not implemented for Robot36", "UnsupportedRxMode(Robot36)"},
        {{DecoderErrorKind::InvalidSampleRate}, "receive sample rate must be non-zero", "InvalidSampleRate"},
        {{DecoderErrorKind::DemodulatedLengthMismatch},
         "demodulated frequency and synchronization lengths differ",
         "DemodulatedLengthMismatch"},
        {DecoderError::invalid_demodulated_sample(7), "invalid demodulated value at block offset 7",
         "InvalidDemodulatedSample { offset: 7 }"},
        {DecoderError::demodulated_gap(10, 12),
         "non-contiguous demodulated block: expected sample 10, got 12",
         "DemodulatedGap { expected: 10, actual: 12 }"},
        {{DecoderErrorKind::SamplePositionOverflow},
         "receive sample position overflow",
         "SamplePositionOverflow"},
        {DecoderError::sample_discarded(99), "sample 99 was already discarded",
         "SampleDiscarded { sample: 99 }"},
        {{DecoderErrorKind::RasterNotAcquired},
         "stable raster synchronization was not acquired",
         "RasterNotAcquired"},
        {DecoderError::staging_capacity_exceeded(4800),
         "receive staging capacity exceeded (maximum 4800 samples)",
         "StagingCapacityExceeded { max_samples: 4800 }"},
        {{DecoderErrorKind::InsufficientStagedSync},
         "insufficient staged synchronization observations",
         "InsufficientStagedSync"},
        {DecoderError::insufficient_staged_data(18446744073709551615ULL),
         "staged receive data does not cover required sample 18446744073709551615",
         "InsufficientStagedData { required_sample: 18446744073709551615 }"},
        {{DecoderErrorKind::StagingDisabled}, "receive sample staging is disabled", "StagingDisabled"},
        {{DecoderErrorKind::RxAlreadyComplete}, "receive decoder is already complete", "RxAlreadyComplete"},
        {{DecoderErrorKind::RxNotComplete}, "receive decoder is not complete", "RxNotComplete"},
    };
    for (const ErrorCase& c : cases) {
        // The left side is a std::string, so this compares characters and not pointers.
        EXPECT_EQ(to_string(c.error), c.text);
        EXPECT_EQ(debug_string(c.error), c.debug);
    }
}

}  // namespace
}  // namespace tessaron::rx
