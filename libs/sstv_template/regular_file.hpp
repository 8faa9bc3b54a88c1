// Reading a whole file that comes from a user's folder (templates, template pictures, stock
// pictures) without ever blocking on it: only regular files are read, a FIFO or a device is
// refused, and a caller may cap how much is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaron::tmpl {

struct FileReadError {
    bool not_found = false;  // nothing exists under the path
    bool too_large = false;  // the file holds more than the caller's limit
    std::string message;     // the system's text, "not a regular file" or "larger than N bytes"
};

// Opens with O_NONBLOCK | O_CLOEXEC, checks with fstat that the file is regular (a symbolic link
// is followed), then reads it to the end. A file of more than `byte_limit` bytes is refused as
// too large, by its size or, for one that grows meanwhile, after reading byte_limit + 1 bytes,
// never more. A path holding a NUL byte is refused as an invalid argument instead of being cut
// short by the system call. Any thread.
std::expected<std::vector<std::uint8_t>, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                                          std::size_t byte_limit = SIZE_MAX);

// The path as text for messages, with a NUL byte shown as "\0".
std::string display_path(const std::filesystem::path& path);

}  // namespace tessaron::tmpl
