#include "process/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace tessaron::app {

std::expected<std::optional<InstanceLock>, IoError> InstanceLock::take(const std::filesystem::path& path) {
    // Close-on-exec: a browser started through the desktop opener must not inherit the lock and
    // keep every later start of the program away.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!file.is_open()) {
        return std::unexpected(IoError::from_errno(errno, path));
    }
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
