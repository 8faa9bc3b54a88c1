// Opening a file of the program's own folders for writing without ever waiting on it: the open
// does not block and does not follow a symbolic link, and what it opened is refused unless it is
// a regular file, so a FIFO or a device put in the file's place can neither hold the program up
// nor receive what it writes.
#pragma once

#include "process/file_descriptor.hpp"
#include "process/io_error.hpp"

#include <expected>
#include <filesystem>

namespace tessaron::app {

// Opens `path` with `flags` (O_WRONLY and its companions; O_CREAT creates it with mode 0666 under
// the umask) plus O_NONBLOCK, O_CLOEXEC and O_NOFOLLOW, and gives back a blocking descriptor of a
// regular file. The error carries the path; a file of another kind reads "not a regular file".
[[nodiscard]] std::expected<FileDescriptor, IoError> open_regular_file(const std::filesystem::path& path,
                                                                       int flags);

}  // namespace tessaron::app
