#include "storage/history_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace tessaron::app {
namespace {

constexpr int NAME_ATTEMPTS = 100;

std::string system_error_text(int error) {
    return std::system_category().message(error);
}

// A hidden name beside `path` that no other writer of this process or another one uses: writers
// of the same picture name may run at once.
std::filesystem::path temporary_path(const std::filesystem::path& path) {
    static std::atomic<std::uint64_t> counter{0};
    return path.parent_path() / fmt::format(".{}.{}-{}.tmp", path.filename().string(), ::getpid(),
                                            counter.fetch_add(1, std::memory_order_relaxed));
}

std::expected<void, int> write_all(int descriptor, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return std::unexpected(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// Written, flushed to the disk and closed; on failure the descriptor is closed all the same.
std::expected<void, int> finish_file(int descriptor, std::span<const std::uint8_t> bytes) {
    auto written = write_all(descriptor, bytes);
    if (written && ::fsync(descriptor) != 0) {
        written = std::unexpected(errno);
    }
    if (::close(descriptor) != 0 && written) {
        written = std::unexpected(errno);
    }
    return written;
}

}  // namespace

std::expected<void, std::string> replace_history_file(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes) {
    std::filesystem::path temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && descriptor < 0; ++attempt) {
        temporary = temporary_path(path);
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            return std::unexpected(system_error_text(errno));
        }
    }
    if (descriptor < 0) {
        return std::unexpected(system_error_text(EEXIST));
    }
    auto finished = finish_file(descriptor, bytes);
    if (finished && ::rename(temporary.c_str(), path.c_str()) != 0) {
        finished = std::unexpected(errno);
    }
    if (!finished) {
        ::unlink(temporary.c_str());
        return std::unexpected(system_error_text(finished.error()));
    }
    return {};
}

}  // namespace tessaron::app
