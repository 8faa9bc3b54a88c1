#include "process/instance_lock.hpp"

#include "process/regular_file_open.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace tessaron::app {

std::expected<std::optional<InstanceLock>, IoError> InstanceLock::take(const std::filesystem::path& path) {
    // Close-on-exec: a browser started through the desktop opener must not inherit the lock and
    // keep every later start of the program away.
    auto opened = open_regular_file(path, O_WRONLY | O_CREAT);
    if (!opened) {
        return std::unexpected(std::move(opened.error()));
    }
    FileDescriptor file = std::move(*opened);
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return std::optional<InstanceLock>();
        }
        if (errno != EINTR) {
            return std::unexpected(IoError::from_errno(errno, path));
        }
    }
    return std::optional<InstanceLock>(InstanceLock(std::move(file)));
}

}  // namespace tessaron::app
