#include "storage/history_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>

namespace tessaron::app {
namespace {

constexpr int NAME_ATTEMPTS = 100;
// Pictures of one second and mode beyond this many are refused rather than searched for longer.
constexpr unsigned MAX_NAME_COUNTER = 10'000;

// A hidden name beside `path` that no other writer of this process or another one uses: writers
// of the same picture name may run at once.
std::filesystem::path temporary_path(const std::filesystem::path& path) {
    static std::atomic<std::uint64_t> counter{0};
    return path.parent_path() / fmt::format(".{}.{}-{}.tmp", path.filename().string(), ::getpid(),
                                            counter.fetch_add(1, std::memory_order_relaxed));
}

[[nodiscard]] std::expected<void, int> write_all(int descriptor, std::span<const std::uint8_t> bytes) {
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
[[nodiscard]] std::expected<void, int> finish_file(int descriptor, std::span<const std::uint8_t> bytes) {
    auto written = write_all(descriptor, bytes);
    if (written && ::fsync(descriptor) != 0) {
        written = std::unexpected(errno);
    }
    if (::close(descriptor) != 0 && written) {
        written = std::unexpected(errno);
    }
    return written;
}

// "{stem}-{counter}{extension}" beside `path`.
std::filesystem::path counted_path(const std::filesystem::path& path, unsigned counter) {
    return path.parent_path() /
           fmt::format("{}-{}{}", path.stem().string(), counter, path.extension().string());
}

// Gives the complete temporary file the name `path` unless that name is taken (EEXIST). File
// systems without the no-replace rename get a hard link, which refuses a taken name as well.
[[nodiscard]] std::expected<void, int> place_without_replacing(const std::filesystem::path& temporary,
                                                               const std::filesystem::path& path) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return std::unexpected(errno);
    }
    if (::link(temporary.c_str(), path.c_str()) != 0) {
        return std::unexpected(errno);
    }
    ::unlink(temporary.c_str());
    return {};
}

// The complete temporary file under `first`, or the first free one of "{stem}-2{extension}" and
// on; the path it took.
[[nodiscard]] std::expected<std::filesystem::path, HistoryError> place_under_free_name(
    const std::filesystem::path& temporary, const std::filesystem::path& first) {
    for (unsigned counter = 1; counter <= MAX_NAME_COUNTER; ++counter) {
        const std::filesystem::path path = counter == 1 ? first : counted_path(first, counter);
        const auto placed = place_without_replacing(temporary, path);
        if (placed) {
            return path;
        }
        if (placed.error() != EEXIST) {
            return std::unexpected(HistoryError::system(placed.error()));
        }
    }
    return std::unexpected(HistoryError::of(HistoryErrorKind::NamesTaken, first.filename().string()));
}

}  // namespace

std::expected<std::filesystem::path, HistoryError> write_new_history_file(
    const std::filesystem::path& directory, std::string_view name, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path first = directory / name;
    std::filesystem::path temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && descriptor < 0; ++attempt) {
        temporary = temporary_path(first);
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            return std::unexpected(HistoryError::system(errno));
        }
    }
    if (descriptor < 0) {
        return std::unexpected(HistoryError::system(EEXIST));
    }
    if (auto finished = finish_file(descriptor, bytes); !finished) {
        ::unlink(temporary.c_str());
        return std::unexpected(HistoryError::system(finished.error()));
    }
    auto placed = place_under_free_name(temporary, first);
    if (!placed) {
        ::unlink(temporary.c_str());
    }
    return placed;
}

}  // namespace tessaron::app
