#include "storage/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace tessaron::app {
namespace {

std::unexpected<FileWriteError> os_error(int error) {
    return std::unexpected(FileWriteError{FileWriteErrorKind::System, error});
}

// Closes the descriptor and removes the temporary file unless the rename took it.
class TemporaryFile {
  public:
    TemporaryFile(std::filesystem::path path, int descriptor)
        : m_path(std::move(path)), m_descriptor(descriptor) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        close();
        if (!m_renamed) {
            ::unlink(m_path.c_str());
        }
    }

    int descriptor() const { return m_descriptor; }
    int close() {
        const int result = m_descriptor >= 0 ? ::close(m_descriptor) : 0;
        m_descriptor = -1;
        return result;
    }
    void mark_renamed() { m_renamed = true; }

  private:
    std::filesystem::path m_path;
    int m_descriptor;
    bool m_renamed = false;
};

std::filesystem::path resolved_target(const std::filesystem::path& path) {
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved;
}

bool write_all(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(descriptor, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A name of its own in the target's folder; O_EXCL makes sure no other file is taken over.
std::filesystem::path temporary_name(const std::filesystem::path& target, unsigned attempt) {
    return target.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

// Whether the file may be replaced: a plain write into it would be allowed, so that a file the
// user made read-only is not replaced behind their back although its folder would allow the
// rename; and it is a regular file, not a FIFO, a device or a folder put in its place.
[[nodiscard]] std::expected<void, FileWriteError> check_replaceable(const std::filesystem::path& target) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) {
            return os_error(EISDIR);
        }
        return std::unexpected(FileWriteError{FileWriteErrorKind::NotRegularFile, 0});
    }
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return os_error(errno);
    }
    return {};
}

// The old file's owner and group where the process may give them (a user may give a group of
// theirs, only root another owner), then its permission bits, which a change of owner may clear.
[[nodiscard]] std::expected<void, FileWriteError> take_over_metadata(int descriptor,
                                                                     const struct stat& existing) {
    if (::fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
        static_cast<void>(::fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid));
    }
    if (::fchmod(descriptor, existing.st_mode & 07777) != 0) {
        return os_error(errno);
    }
    return {};
}

}  // namespace

std::string to_string(const FileWriteError& error) {
    switch (error.kind) {
        case FileWriteErrorKind::System:
            break;
        case FileWriteErrorKind::NotRegularFile:
            return "not a regular file";
    }
    return std::generic_category().message(error.code);
}

std::expected<void, FileWriteError> write_file_atomically(const std::filesystem::path& path,
                                                          std::string_view contents) {
    const std::filesystem::path target = resolved_target(path);
    if (auto replaceable = check_replaceable(target); !replaceable) {
        return replaceable;
    }
    int descriptor = -1;
    std::filesystem::path name;
    for (unsigned attempt = 0; descriptor < 0; ++attempt) {
        name = temporary_name(target, attempt);
        // 0666 under the umask: what a file created directly would get.
        descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && (errno != EEXIST || attempt >= 100)) {
            return os_error(errno);
        }
    }
    TemporaryFile temporary(name, descriptor);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (auto taken = take_over_metadata(descriptor, existing); !taken) {
            return taken;
        }
    }
    if (!write_all(descriptor, contents) || ::fsync(descriptor) != 0 || temporary.close() != 0) {
        return os_error(errno);
    }
    if (::rename(name.c_str(), target.c_str()) != 0) {
        return os_error(errno);
    }
    temporary.mark_renamed();
    return {};
}

}  // namespace tessaron::app
