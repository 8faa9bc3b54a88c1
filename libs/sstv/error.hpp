// The SSTV engine's error: one kind per failure, with the data a few of them carry, one display
// text per kind and a debug form naming the kind and its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sstv/image/mode.hpp"
#include "sstv/image/size.hpp"

namespace tessaron::sstv {

enum class SstvErrorKind : std::uint8_t {
    EmptyImage,
    InvalidPixelCount,
    ImageSizeOverflow,
    TimeOverflow,
    UnsupportedTxMode,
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
    TxImageSizeMismatch,
};

// Build one with the named constructors for kinds that carry data, or as SstvError{kind}.
struct SstvError {
    SstvErrorKind kind;
    SstvMode mode = SstvMode::Robot36;  // UnsupportedTxMode, UnsupportedRxMode
    // InvalidDemodulatedSample: offset; DemodulatedGap: expected; SampleDiscarded: sample;
    // StagingCapacityExceeded: max_samples; InsufficientStagedData: required_sample.
    std::uint64_t value = 0;
    std::uint64_t actual = 0;   // DemodulatedGap
    ImageSize expected_size{};  // TxImageSizeMismatch
    ImageSize actual_size{};    // TxImageSizeMismatch

    static SstvError unsupported_tx_mode(SstvMode mode);
    static SstvError unsupported_rx_mode(SstvMode mode);
    static SstvError invalid_demodulated_sample(std::size_t offset);
    static SstvError demodulated_gap(std::uint64_t expected, std::uint64_t actual);
    static SstvError sample_discarded(std::uint64_t sample);
    static SstvError staging_capacity_exceeded(std::size_t max_samples);
    static SstvError insufficient_staged_data(std::uint64_t required_sample);
    static SstvError tx_image_size_mismatch(ImageSize expected, ImageSize actual);

    friend bool operator==(const SstvError&, const SstvError&) = default;
};

// The display text, e.g. "transmit encoding is not implemented for Avt90".
std::string to_string(const SstvError& error);
// The debug form, e.g. "DemodulatedGap { expected: 10, actual: 12 }".
std::string debug_string(const SstvError& error);

}  // namespace tessaron::sstv
