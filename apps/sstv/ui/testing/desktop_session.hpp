// Test support: what the real program needs to open its window — a private X server and a private
// PulseAudio server with a null sink — the environment entries that point it there, and waiting
// for its window. A session that cannot start its servers fails the test with the reason.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "audio/testing/pulse_test_server.hpp"
#include "testing/scratch_folder.hpp"
#include "ui/testing/xvfb_server.hpp"

namespace tessaron::app::testing {

// Matches the program's window name, whatever the version.
inline constexpr const char* PROGRAM_WINDOW_NAME = "^Tessaron SSTV";

class DesktopSession {
  public:
    DesktopSession() {
        if (const auto failed = m_pulse.start()) {
            ADD_FAILURE() << "PulseAudio could not be started: " << *failed;
        } else if (const char* server = std::getenv("PULSE_SERVER")) {
            m_pulse_server = server;
        }
        // After the sound server, which clears DISPLAY for itself.
        m_display.emplace("DISPLAY", m_xvfb.display());
    }

    bool ready() const { return m_xvfb.running() && !m_pulse_server.empty(); }

    // The sound server, for a test that takes its sink away and brings it back.
    const audio::host::testing::PulseTestServer& pulse() const { return m_pulse; }

    // Points a program's environment at the two servers.
    void add_to(std::map<std::string, std::string>& environment) const {
        environment["DISPLAY"] = m_xvfb.display();
        environment["PULSE_SERVER"] = m_pulse_server;
    }

  private:
    audio::host::testing::PulseTestServer m_pulse;
    std::string m_pulse_server;
    XvfbServer m_xvfb;
    std::optional<ScopedVariable> m_display;
};

// The program's scratch home, whose XDG folders all lie below it, with the environment that points
// it there and at a desktop session of its own.
struct ProgramHome {
    ProgramHome() {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        EXPECT_TRUE(desktop.ready());
        desktop.add_to(environment);
    }

    DesktopSession desktop;
    ScratchFolder scratch;
    std::filesystem::path home = scratch.path() / "home";
    std::filesystem::path runtime = scratch.path() / "runtime";
    std::map<std::string, std::string> environment{
        {"HOME", home.string()}, {"XDG_RUNTIME_DIR", runtime.string()}, {"TZ", "UTC"}};
};

// Whether `child` has ended; it stays waitable.
inline bool program_ended(pid_t child) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

// The id of the program's window once it is mapped, or none when the program ended first (or
// after 30 s, a readiness limit).
inline std::optional<std::string> await_program_window(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && !program_ended(child)) {
        const std::string found =
            run_tool({"xdotool", "search", "--onlyvisible", "--name", PROGRAM_WINDOW_NAME}).output;
        if (!found.empty()) {
            return found.substr(0, found.find('\n'));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// Ends the program the way a logout does once its window is up; a program that ends on its own
// before that is left alone.
inline void terminate_once_window_shows(pid_t child) {
    if (await_program_window(child)) {
        ::kill(child, SIGTERM);
    }
}

}  // namespace tessaron::app::testing
