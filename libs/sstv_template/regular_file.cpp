#include "sstv_template/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tessaron::tmpl {
namespace {

FileReadError system_error(int code) {
    return {code == ENOENT, false, std::strerror(code)};
}

FileReadError too_large(std::size_t byte_limit) {
    return {false, true, "larger than " + std::to_string(byte_limit) + " bytes"};
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }

  private:
    int m_fd;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                                          std::size_t byte_limit) {
    if (path.native().find('\0') != std::string::npos) {
        return std::unexpected(system_error(EINVAL));
    }
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        return std::unexpected(system_error(errno));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return std::unexpected(system_error(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        return std::unexpected(system_error(EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(FileReadError{false, false, "not a regular file"});
    }
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > byte_limit) {
        return std::unexpected(too_large(byte_limit));
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    std::uint8_t chunk[65536];
    while (true) {
        // One byte past the limit tells a file that grew beyond it from one that ends there.
        const std::size_t room = byte_limit - bytes.size();
        const ssize_t count = ::read(file.get(), chunk, room < sizeof chunk ? room + 1 : sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(system_error(errno));
        }
        if (count == 0) {
            return bytes;
        }
        if (static_cast<std::size_t>(count) > room) {
            return std::unexpected(too_large(byte_limit));
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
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
