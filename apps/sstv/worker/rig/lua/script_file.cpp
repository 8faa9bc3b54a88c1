/*
 * Opens a file by name in three steps: the name's type is checked, the file is opened without
 * blocking, and the type is checked again on the descriptor, which can no longer be swapped.
 * Reading builds on this and gathers chunks up to a limit. Failures come back as an error number
 * with its text.
 */
#include "worker/rig/lua/script_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace tessaron::app {
namespace {

ScriptFileError system_error(int code) {
    return {code, std::strerror(code)};
}

// Nothing when `mode` is a regular file's; a directory is told as one.
std::optional<ScriptFileError> refusal_of(mode_t mode) {
    if (S_ISREG(mode)) {
        return std::nullopt;
    }
    if (S_ISDIR(mode)) {
        return system_error(EISDIR);
    }
    return ScriptFileError{EINVAL, "not a regular file"};
}

}  // namespace

std::expected<FileDescriptor, ScriptFileError> open_script_file(const char* name, int flags) {
    struct stat status {};
    // A missing name may go on only when O_CREAT is to make the file; any other failure ends here.
    if (::stat(name, &status) == 0) {
        if (auto refused = refusal_of(status.st_mode)) {
            return std::unexpected(std::move(*refused));
        }
    } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
        return std::unexpected(system_error(errno));
    }
    // O_NOCTTY keeps a terminal swapped in from becoming the program's controlling terminal.
    FileDescriptor file(::open(name, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file.is_open()) {
        // A FIFO put in its place without a reader.
        return std::unexpected(errno == ENXIO ? *refusal_of(S_IFIFO) : system_error(errno));
    }
    if (::fstat(file.get(), &status) != 0) {
        return std::unexpected(system_error(errno));
    }
    if (auto refused = refusal_of(status.st_mode)) {
        return std::unexpected(std::move(*refused));
    }
    // Only the open had to be non-blocking; the caller gets a blocking descriptor.
    const int open_flags = ::fcntl(file.get(), F_GETFL);
    if (open_flags < 0 || ::fcntl(file.get(), F_SETFL, open_flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(system_error(errno));
    }
    return file;
}

std::expected<std::string, ScriptFileError> read_script_file(const char* name, std::size_t byte_limit) {
    auto file = open_script_file(name, O_RDONLY);
    if (!file) {
        return std::unexpected(std::move(file.error()));
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(file->get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(system_error(errno));
        }
        if (got == 0) {
            return text;
        }
        // The text never grows past the limit, so the subtraction cannot wrap. With a limit of 10
        // and 8 bytes held, 2 more fit and 3 are refused.
        if (static_cast<std::size_t>(got) > byte_limit - text.size()) {
            return std::unexpected(
                ScriptFileError{EFBIG, "larger than " + std::to_string(byte_limit) + " bytes"});
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace tessaron::app
