// HistoryError: why a received picture was not kept in the history, from the folder, the encoder
// or the file; one display text per kind, which the log line of a failed save carries.
#pragma once

#include <cstdint>
#include <string>

namespace tessaron::app {

enum class HistoryErrorKind : std::uint8_t {
    System = 0,               // an operating-system failure; `code` is its errno value
    PictureMismatch = 1,      // the pixels do not fill the picture's width and height
    NamesTaken = 2,           // every counted name like `detail`, a file name, is taken
    EncoderMessage = 3,       // the PNG or JPEG library's own words, in `detail`
    PngEncoderMissing = 4,    // libpng could not make an encoder
    JpegPacketTooLarge = 5,   // the XMP packet does not fit one APP1 segment
    WebPVersionMismatch = 6,  // libwebp refused the structures' version
    WebPEncoding = 7,         // libwebp's failure, worded in `detail`
    WebPNoLosslessChunk = 8,  // libwebp's file holds no VP8L chunk
};

struct HistoryError {
    HistoryErrorKind kind = HistoryErrorKind::System;
    int code = 0;
    std::string detail;

    static HistoryError system(int code) { return {HistoryErrorKind::System, code, {}}; }
    static HistoryError of(HistoryErrorKind kind, std::string detail = {}) {
        return {kind, 0, std::move(detail)};
    }

    friend bool operator==(const HistoryError&, const HistoryError&) = default;
};

// The display text, e.g. "No space left on device", "PNG encoder could not be created" or
// "WebP encoding failed: out of memory".
std::string to_string(const HistoryError& error);

}  // namespace tessaron::app
