// Reading files that come from a user's folder (template pictures, stock pictures) without ever
// blocking on them: only regular files are read, a FIFO or a device is refused.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tessaron::tmpl {

struct FileReadError {
    bool not_found = false;  // nothing exists under the path
    std::string message;     // the system's text, or "not a regular file"
};

// An open regular file, read at offsets. Opened with O_NONBLOCK | O_CLOEXEC and checked with
// fstat (a symbolic link is followed); a path holding a NUL byte is refused as an invalid argument
// instead of being cut short by the system call. One thread at a time.
class RegularFile {
  public:
    static std::expected<RegularFile, FileReadError> open(const std::filesystem::path& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // The length fstat gave when the file was opened.
    std::uint64_t size() const { return m_size; }

    // Fills `out` with the bytes from `offset`; false when they end first or cannot be read.
    bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

    // The first `count` bytes, fewer when the file ends first.
    std::expected<std::vector<std::uint8_t>, FileReadError> read_prefix(std::uint64_t count) const;

  private:
    RegularFile(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    int m_fd;
    std::uint64_t m_size;
};

// The whole file. Any thread.
std::expected<std::vector<std::uint8_t>, FileReadError> read_regular_file(const std::filesystem::path& path);

// The path as text for messages, with a NUL byte shown as "\0".
std::string display_path(const std::filesystem::path& path);

}  // namespace tessaron::tmpl
