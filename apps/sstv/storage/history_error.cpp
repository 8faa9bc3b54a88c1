/*
 * Words a history failure for display. Some kinds have a fixed sentence; the others draw on the
 * error number or on the text stored with the error, which is either passed through or set into a
 * sentence.
 */
#include "storage/history_error.hpp"

#include <fmt/format.h>

#include <system_error>

namespace tessaron::app {

std::string to_string(const HistoryError& error) {
    switch (error.kind) {
        case HistoryErrorKind::System:
            return std::system_category().message(error.code);
        case HistoryErrorKind::PictureMismatch:
            return "picture data does not match its width and height";
        case HistoryErrorKind::NamesTaken:
            // `detail` is the first name that was tried; the counted names derived from it were
            // taken as well.
            return fmt::format("every history file name like {} is taken", error.detail);
        case HistoryErrorKind::EncoderMessage:
            return error.detail;
        case HistoryErrorKind::PngEncoderMissing:
            return "PNG encoder could not be created";
        case HistoryErrorKind::JpegPacketTooLarge:
            return "XMP packet is too large for a JPEG APP1 segment";
        case HistoryErrorKind::WebPVersionMismatch:
            return "WebP encoder version mismatch";
        case HistoryErrorKind::WebPEncoding:
            return fmt::format("WebP encoding failed: {}", error.detail);
        case HistoryErrorKind::WebPNoLosslessChunk:
            return "WebP encoder wrote no lossless image chunk";
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return "unknown history failure";
}

}  // namespace tessaron::app
