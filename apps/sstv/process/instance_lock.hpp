// The single-instance lock: an exclusive advisory lock on one file, held for the life of the
// process, so a second start of the program sees the first and leaves at once.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "process/file_descriptor.hpp"
#include "process/io_error.hpp"

namespace tessaron::app {

class InstanceLock {
  public:
    // Opens `path` (created 0666 before the umask, never truncated, close-on-exec, not through a
    // symbolic link) and locks it. None when another process holds the lock; an error when the
    // file cannot be opened or the lock fails for any other reason.
    [[nodiscard]] static std::expected<std::optional<InstanceLock>, IoError> take(
        const std::filesystem::path& path);

    // The descriptor of the open lock file.
    int descriptor() const { return m_file.get(); }

  private:
    explicit InstanceLock(FileDescriptor file) : m_file(std::move(file)) {}

    FileDescriptor m_file;
};

}  // namespace tessaron::app
