// Reading files that come from a user's folder (templates, template pictures, stock pictures)
// without ever blocking on them: only regular files are read, a FIFO or a device is refused, and a
// caller may cap how much is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tessaron::tmpl {

struct FileReadError {
    bool not_found = false;  // nothing exists under the path
    bool too_large = false;  // the file holds more than the caller's limit
    std::string message;     // the system's text, "not a regular file" or "larger than N bytes"
};

// An open regular file, read at offsets. Opened with O_NONBLOCK | O_CLOEXEC and checked with
// fstat (a symbolic link is followed); a path holding a NUL byte is refused as an invalid argument
// instead of being cut short by the system call. One thread at a time.
class RegularFile {
  public:
    [[nodiscard]] static std::expected<RegularFile, FileReadError> open(const std::filesystem::path& path);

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
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, FileReadError> read_prefix(
        std::uint64_t count) const;

  private:
    RegularFile(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    int m_fd;
    std::uint64_t m_size;
};

// The whole file, opened as RegularFile::open does. A file of more than `byte_limit` bytes is
// refused as too large, by its size or, for one that grows meanwhile, after reading
// byte_limit + 1 bytes, never more. Any thread.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileReadError> read_regular_file(
    const std::filesystem::path& path, std::size_t byte_limit = SIZE_MAX);

// The path as text for messages, with a NUL byte shown as "\0".
std::string display_path(const std::filesystem::path& path);

}  // namespace tessaron::tmpl
