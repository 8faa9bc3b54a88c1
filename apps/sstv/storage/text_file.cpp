#include "storage/text_file.hpp"

#include "base/utf8.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tessaron::app {

std::expected<std::optional<std::string>, std::string> read_text_file(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return std::optional<std::string>{};
        }
        return std::unexpected(std::string(std::strerror(errno)));
    }
    std::string text;
    char buffer[8192];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    if (error != 0) {
        return std::unexpected(std::string(std::strerror(error)));
    }
    if (!base::is_valid_utf8(text)) {
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    }
    return std::optional<std::string>(std::move(text));
}

}  // namespace tessaron::app
