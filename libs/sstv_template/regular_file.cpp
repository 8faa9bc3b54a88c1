#include "sstv_template/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

namespace tessaron::tmpl {
namespace {

FileReadError system_error(int code) {
    return {code == ENOENT, false, std::strerror(code)};
}

FileReadError too_large(std::size_t byte_limit) {
    return {false, true, "larger than " + std::to_string(byte_limit) + " bytes"};
}

}  // namespace

std::expected<RegularFile, FileReadError> RegularFile::open(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos) {
        return std::unexpected(system_error(EINVAL));
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::unexpected(system_error(errno));
    }
    RegularFile file(fd, 0);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::unexpected(system_error(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        return std::unexpected(system_error(EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(FileReadError{false, false, "not a regular file"});
    }
    file.m_size = static_cast<std::uint64_t>(status.st_size);
    return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept : m_fd(other.m_fd), m_size(other.m_size) {
    other.m_fd = -1;
}

RegularFile::~RegularFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool RegularFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        if (offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return false;
        }
        const ssize_t got =
            ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::expected<std::vector<std::uint8_t>, FileReadError> RegularFile::read_prefix(std::uint64_t count) const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min(count, m_size)));
    // A file that grows while it is read is read as far as it goes, never beyond `count`.
    std::uint8_t chunk[65536];
    while (bytes.size() < count) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, count - bytes.size()));
        const ssize_t got = ::pread(m_fd, chunk, wanted, static_cast<off_t>(bytes.size()));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(system_error(errno));
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

std::expected<std::vector<std::uint8_t>, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                                          std::size_t byte_limit) {
    auto file = RegularFile::open(path);
    if (!file) {
        return std::unexpected(std::move(file.error()));
    }
    if (file->size() > byte_limit) {
        return std::unexpected(too_large(byte_limit));
    }
    // One byte past the limit tells a file that grew beyond it from one that ends there.
    const std::uint64_t wanted =
        byte_limit == std::numeric_limits<std::size_t>::max() ? byte_limit : std::uint64_t{byte_limit} + 1;
    auto bytes = file->read_prefix(wanted);
    if (bytes && bytes->size() > byte_limit) {
        return std::unexpected(too_large(byte_limit));
    }
    return bytes;
}

std::string display_path(const std::filesystem::path& path) {
    std::string text;
    for (const char c : path.native()) {
        if (c == '\0') {
            text += "\\0";
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace tessaron::tmpl
