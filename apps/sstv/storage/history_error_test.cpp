/*
 * Pins the exact wording of the display text, with one row for each error kind. A new kind needs a
 * row added by hand, since nothing here notices its absence.
 */
#include "storage/history_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace tessaron::app {
namespace {

TEST(HistoryError, EachKindHasItsDisplayText) {
    // The ENOSPC row relies on the C library's English message. The EncoderMessage row shows
    // `detail` passing through unchanged, while the NamesTaken and WebPEncoding rows show it set
    // into a sentence.
    const std::pair<HistoryError, std::string> cases[] = {
        {HistoryError::system(ENOSPC), "No space left on device"},
        {HistoryError::of(HistoryErrorKind::PictureMismatch),
         "picture data does not match its width and height"},
        {HistoryError::of(HistoryErrorKind::NamesTaken, "20261217-1402-Pd120.png"),
         "every history file name like 20261217-1402-Pd120.png is taken"},
        {HistoryError::of(HistoryErrorKind::EncoderMessage, "Empty JPEG image (DNL not supported)"),
         "Empty JPEG image (DNL not supported)"},
        {HistoryError::of(HistoryErrorKind::PngEncoderMissing), "PNG encoder could not be created"},
        {HistoryError::of(HistoryErrorKind::JpegPacketTooLarge),
         "XMP packet is too large for a JPEG APP1 segment"},
        {HistoryError::of(HistoryErrorKind::WebPVersionMismatch), "WebP encoder version mismatch"},
        {HistoryError::of(HistoryErrorKind::WebPEncoding, "out of memory"),
         "WebP encoding failed: out of memory"},
        {HistoryError::of(HistoryErrorKind::WebPNoLosslessChunk),
         "WebP encoder wrote no lossless image chunk"},
    };
    // EXPECT_EQ carries on after a mismatch, so one run reports all the wrong texts.
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(to_string(error), text);
    }
}

}  // namespace
}  // namespace tessaron::app
