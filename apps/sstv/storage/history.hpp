// The received-picture history: one file per kept picture in the "Received" folder, as lossless
// WebP, PNG or JPEG, each carrying an XMP packet with the mode, the reception time and the FSK IDs.
#pragma once

#include "sstv_rx/session/received_picture.hpp"
#include "storage/history_error.hpp"
#include "storage/history_format.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace tessaron::app {

// What one history thread owns outright.
struct HistoryJob {
    std::filesystem::path directory;  // the "Received" folder
    rx::ReceivedPicture picture;
    HistoryFormat format = HistoryFormat::WebP;
};

// Writes `picture` into `directory` (created with its parents when missing) under its history
// file name, with a counter when that name is taken ("…-Pd120-2.png"), and returns the file's
// path; otherwise the error: a system error, the codec's, or the JPEG packet's size. The picture is encoded
// in memory first, so a failure never leaves a file behind, and no earlier picture is ever replaced. Any
// thread; it blocks on encoding and the disk.
[[nodiscard]] std::expected<std::filesystem::path, HistoryError> save_history(
    const std::filesystem::path& directory, rx::ReceivedPicture picture, HistoryFormat format);

}  // namespace tessaron::app
