// Replacing a file so that a crash or a full disk mid-write leaves either the old contents or the
// new, never a truncated file: settings and history pictures are written this way.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaron::app {

// Writes `contents` to a temporary file beside `path` (beside the file a symbolic link points
// at, so the link stays), gives it the old file's permission bits and, where the process may, its
// owner and group, flushes it to disk and renames it over the target. A target that a plain write
// could not open for writing (read-only, on a read-only file system), or that is not a regular
// file (a FIFO, a device, a folder), is refused before anything is written. The error is the
// operating system's text; the target is then unchanged.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                                     std::string_view contents);

}  // namespace tessaron::app
