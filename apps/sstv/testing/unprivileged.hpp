// Test helper: code run as an ordinary user, so that file permissions apply to it as they do to
// the program's users. Run as root (as in the CI containers) it forks a child that gives up root
// for the user and group "nobody"; run as anyone else, a child that stays that user.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

namespace tessaron::app::testing {

inline constexpr uid_t NOBODY = 65534;

// The user the child runs as.
inline uid_t unprivileged_uid() {
    return ::geteuid() == 0 ? NOBODY : ::geteuid();
}

inline gid_t unprivileged_gid() {
    return ::geteuid() == 0 ? NOBODY : ::getegid();
}

// Gives `path` (not following a symbolic link) to the user the child runs as.
inline void hand_over(const std::filesystem::path& path) {
    if (::lchown(path.c_str(), unprivileged_uid(), unprivileged_gid()) != 0) {
        throw std::filesystem::filesystem_error("cannot hand over", path,
                                                std::error_code(errno, std::generic_category()));
    }
}

// What `body` returns, run in a child process as the unprivileged user; "child failed: …" when the
// child could not become that user or did not end normally.
inline std::string as_unprivileged_user(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "child failed: no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string text = "child failed: cannot give up root";
        if (::geteuid() != 0 ||
            (::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0)) {
            text = body();
        }
        for (std::size_t written = 0; written < text.size();) {
            const ssize_t count = ::write(channel[1], text.data() + written, text.size() - written);
            if (count <= 0) {
                break;
            }
            written += static_cast<std::size_t>(count);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child failed: " + text;
    }
    return text;
}

}  // namespace tessaron::app::testing
