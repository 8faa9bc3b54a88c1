// Reading a whole file that comes from a user's folder (template pictures, stock pictures)
// without ever blocking on it: only regular files are read, a FIFO or a device is refused.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaron::tmpl {

struct FileReadError {
    bool not_found = false;  // nothing exists under the path
    std::string message;     // the system's text, or "not a regular file"
};

// Opens with O_NONBLOCK | O_CLOEXEC, checks with fstat that the file is regular (a symbolic link
// is followed), then reads it to the end. A path holding a NUL byte is refused as an invalid
// argument instead of being cut short by the system call. Any thread.
std::expected<std::vector<std::uint8_t>, FileReadError> read_regular_file(const std::filesystem::path& path);

// The path as text for messages, with a NUL byte shown as "\0".
std::string display_path(const std::filesystem::path& path);

}  // namespace tessaron::tmpl
