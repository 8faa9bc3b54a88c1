/*
 * Makes the errors of pictures and transmission and words them as a display sentence or a debug
 * form. Both formatters switch on `kind` and read only what that kind carries: `mode` for an
 * unsupported mode, the two sizes for a mismatch, nothing for the rest.
 */
#include "sstv/image/error.hpp"

#include <fmt/format.h>

namespace tessaron::sstv {

SstvError SstvError::unsupported_tx_mode(SstvMode mode) {
    return {.kind = SstvErrorKind::UnsupportedTxMode, .mode = mode};
}
// The two sizes share a type, so their order matters: the required one comes first.
SstvError SstvError::tx_image_size_mismatch(ImageSize expected, ImageSize actual) {
    return {.kind = SstvErrorKind::TxImageSizeMismatch, .expected_size = expected, .actual_size = actual};
}

// fmt prints a doubled brace as a single one, giving "ImageSize { width: 640, height: 496 }".
std::string debug_string(const ImageSize& size) {
    return fmt::format("ImageSize {{ width: {}, height: {} }}", size.width, size.height);
}

std::string to_string(const SstvError& error) {
    switch (error.kind) {
        case SstvErrorKind::EmptyImage:
            return "image dimensions must be non-zero";
        case SstvErrorKind::InvalidPixelCount:
            return "pixel count does not match image dimensions";
        case SstvErrorKind::ImageSizeOverflow:
            return "image dimensions overflow the address space";
        case SstvErrorKind::UnsupportedTxMode:
            return fmt::format("transmit encoding is not implemented for {}", mode_identifier(error.mode));
        case SstvErrorKind::TxImageSizeMismatch:
            return fmt::format("transmit image size mismatch: expected {}, got {}",
                               debug_string(error.expected_size), debug_string(error.actual_size));
    }
    // The five enumerators all return above; only a value outside the enum gets here.
    return "unknown SSTV error";
}

std::string debug_string(const SstvError& error) {
    switch (error.kind) {
        case SstvErrorKind::EmptyImage:
            return "EmptyImage";
        case SstvErrorKind::InvalidPixelCount:
            return "InvalidPixelCount";
        case SstvErrorKind::ImageSizeOverflow:
            return "ImageSizeOverflow";
        case SstvErrorKind::UnsupportedTxMode:
            // The identifier is used, so the catalogue's "AVT 90" appears as "Avt90".
            return fmt::format("UnsupportedTxMode({})", mode_identifier(error.mode));
        case SstvErrorKind::TxImageSizeMismatch:
            return fmt::format("TxImageSizeMismatch {{ expected: {}, actual: {} }}",
                               debug_string(error.expected_size), debug_string(error.actual_size));
    }
    return "Unknown";
}

}  // namespace tessaron::sstv
