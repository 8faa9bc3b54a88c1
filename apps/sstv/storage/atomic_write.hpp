// Replacing a file so that a crash or a full disk mid-write leaves either the old contents or the
// new, never a truncated file: settings and history pictures are written this way.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaron::app {

enum class FileWriteErrorKind : std::uint8_t {
    System = 0,          // the operating system refused; `code` is its errno value
    NotRegularFile = 1,  // the target is a FIFO, a device or the like
};

struct FileWriteError {
    FileWriteErrorKind kind = FileWriteErrorKind::System;
    int code = 0;

    friend bool operator==(const FileWriteError&, const FileWriteError&) = default;
};

// The display text: the system's text for `code`, such as "Permission denied", or "not a regular
// file".
std::string to_string(const FileWriteError& error);

// Writes `contents` to a temporary file beside `path` (beside the file a symbolic link points
// at, so the link stays), gives it the old file's permission bits and, where the process may, its
// owner and group, flushes it to disk and renames it over the target. A target that a plain write
// could not open for writing (read-only, on a read-only file system), or that is not a regular
// file (a FIFO, a device, a folder), is refused before anything is written. On failure the target
// is unchanged.
[[nodiscard]] std::expected<void, FileWriteError> write_file_atomically(const std::filesystem::path& path,
                                                                        std::string_view contents);

}  // namespace tessaron::app
