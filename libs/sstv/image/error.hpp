// The SSTV engine's error for pictures and transmission: one kind per failure, with the data a few
// of them carry, one display text per kind and a debug form naming the kind and its fields.
#pragma once

#include <cstdint>
#include <string>

#include "sstv/image/mode.hpp"
#include "sstv/image/size.hpp"

namespace tessaron::sstv {

enum class SstvErrorKind : std::uint8_t {
    EmptyImage,
    InvalidPixelCount,
    ImageSizeOverflow,
    UnsupportedTxMode,
    TxImageSizeMismatch,
};

// Build one with the named constructors for kinds that carry data, or as SstvError{kind}.
struct SstvError {
    SstvErrorKind kind;
    SstvMode mode = SstvMode::Robot36;  // UnsupportedTxMode
    ImageSize expected_size{};          // TxImageSizeMismatch
    ImageSize actual_size{};            // TxImageSizeMismatch

    static SstvError unsupported_tx_mode(SstvMode mode);
    static SstvError tx_image_size_mismatch(ImageSize expected, ImageSize actual);

    friend bool operator==(const SstvError&, const SstvError&) = default;
};

// The display text, e.g. "transmit encoding is not implemented for Avt90".
std::string to_string(const SstvError& error);
// The debug form, e.g. "UnsupportedTxMode(Avt90)".
std::string debug_string(const SstvError& error);

}  // namespace tessaron::sstv
