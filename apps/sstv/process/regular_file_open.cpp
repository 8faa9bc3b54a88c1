/*
 * Opens a file, then checks and adjusts it through its descriptor; each early return closes it
 * through FileDescriptor.
 */
#include "process/regular_file_open.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace tessaron::app {

std::expected<FileDescriptor, IoError> open_regular_file(const std::filesystem::path& path, int flags) {
    // Without O_NONBLOCK, opening a FIFO for writing would wait for a reader.
    FileDescriptor file(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!file.is_open()) {
        return std::unexpected(IoError::from_errno(errno, path));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return std::unexpected(IoError::from_errno(errno, path));
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(IoError{EINVAL, path, "not a regular file"});
    }
    // Clears O_NONBLOCK alone, so flags such as O_APPEND stay.
    const int open_flags = ::fcntl(file.get(), F_GETFL);
    if (open_flags < 0 || ::fcntl(file.get(), F_SETFL, open_flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(IoError::from_errno(errno, path));
    }
    return file;
}

}  // namespace tessaron::app
