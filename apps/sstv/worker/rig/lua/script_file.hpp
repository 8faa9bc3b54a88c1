// The files a rig script opens by name, regular files only: anything else is refused before it is
// opened (opening a FIFO waits for a writer, opening a serial port may raise its control lines),
// and the open itself does not block, so a file swapped meanwhile is refused too.
#pragma once

#include "process/file_descriptor.hpp"

#include <cstddef>
#include <expected>
#include <string>

namespace tessaron::app {

struct ScriptFileError {
    int error_number = 0;
    std::string text;  // the system's text or "not a regular file"
};

// Opens `name` with `flags` (O_RDONLY, O_WRONLY or O_RDWR and O_CREAT, O_TRUNC, O_APPEND; a file
// O_CREAT makes gets mode 0666 under the umask) as a blocking descriptor of a regular file.
[[nodiscard]] std::expected<FileDescriptor, ScriptFileError> open_script_file(const char* name, int flags);

// The whole of the regular file `name`; refused with "larger than N bytes" past `byte_limit`.
[[nodiscard]] std::expected<std::string, ScriptFileError> read_script_file(const char* name,
                                                                           std::size_t byte_limit);

}  // namespace tessaron::app
