// Test support: a private Xvfb X server on a display it picks itself (-displayfd), started by a
// test and stopped by its process id, and the X tools a test runs against it (xdotool, import).
// A test that cannot start it fails with the reason.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/testing/tool_run.hpp"

namespace tessaron::app::testing {

using base::testing::run_tool;
using base::testing::spawn_tool;
using base::testing::ToolRun;

// The id of the first X window whose name matches `name_pattern`, waiting until one is mapped.
inline std::string find_window(const std::string& name_pattern) {
    const std::string found = run_tool({"xdotool", "search", "--sync", "--name", name_pattern}).output;
    return found.substr(0, found.find('\n'));
}

// One pixel of a window as ImageMagick reads it from the X server, in its "txt:" form, which
// holds the colour as "(r,g,b)".
inline std::string window_pixel(const std::string& window, int x, int y) {
    const std::string crop = "1x1+" + std::to_string(x) + "+" + std::to_string(y);
    return run_tool({"import", "-window", window, "-crop", crop, "txt:-"}).output;
}

class XvfbServer {
  public:
    XvfbServer() {
        start();
        if (m_pid <= 0) {
            ADD_FAILURE() << "Xvfb could not be started (is xvfb installed?)";
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool running() const { return m_pid > 0; }
    // ":N", the value for DISPLAY.
    const std::string& display() const { return m_display; }

  private:
    void start() {
        int pipe_ends[2];
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
            return;
        }
        // The server writes the display it chose to descriptor 3 once it accepts clients.
        const pid_t pid = spawn_tool(
            {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, -1,
            pipe_ends[1]);
        ::close(pipe_ends[1]);
        if (pid > 0) {
            m_pid = pid;
            m_display = read_display(pipe_ends[0]);
            if (m_display.empty()) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                m_pid = -1;
            }
        }
        ::close(pipe_ends[0]);
    }

    // Readiness, not timing: up to 30 s for the server to name its display.
    static std::string read_display(int descriptor) {
        std::string number;
        pollfd ready{descriptor, POLLIN, 0};
        while (::poll(&ready, 1, 30'000) > 0) {
            char digit = 0;
            if (::read(descriptor, &digit, 1) != 1 || digit == '\n') {
                break;
            }
            number.push_back(digit);
        }
        return number.empty() ? std::string() : ":" + number;
    }

    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace tessaron::app::testing
