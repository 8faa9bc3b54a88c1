/*
 * Checks how connecting to PulseAudio fails when no server answers: once with no socket at all,
 * once with a socket that takes connections and stays silent. The fixture points the environment
 * at a fresh temporary directory, so that a server in the user's session is not found, and the
 * silent socket listens at the path that PULSE_SERVER names. The tests compare the resulting error
 * or the host chosen instead, and time both kinds of failure.
 */
#include "audio/host/pulse/pulse_host.hpp"

#include "audio/default_host.hpp"
#include "audio/testing/pulse_test_server.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>

namespace tessaron::audio::host {
namespace {

using Clock = std::chrono::steady_clock;

struct PulseHostWithoutServer : ::testing::Test {
    void SetUp() override {
        ASSERT_FALSE(directory.path().empty());
        environment.set("XDG_RUNTIME_DIR", directory.path().string());
        environment.set("HOME", directory.path().string());
        // The client library can also take a server address from the X display, so the display is
        // hidden as well.
        environment.set("DISPLAY", std::nullopt);
        // Only the name is set here; no file exists at this path until a SilentSocket binds to it.
        socket_path = directory.path() / "native";
        environment.set("PULSE_SERVER", "unix:" + socket_path.string());
    }

    testing::TemporaryDirectory directory;
    testing::ScopedEnvironment environment;
    std::filesystem::path socket_path;
};

// A socket that takes connections but never answers, as a hung server would.
struct SilentSocket {
    explicit SilentSocket(const std::filesystem::path& path)
        : listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; the zeroed struct then supplies the
        // terminator.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // The kernel completes connections to a listening socket by itself, so clients connect
        // although accept is never called. If the socket could not be made, bind fails and
        // `listening` stays false.
        listening = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    listen(listener, 4) == 0;
    }
    // A copy would close the same descriptor twice.
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    ~SilentSocket() { close(listener); }

    int listener;
    bool listening = false;
};

TEST_F(PulseHostWithoutServer, NoServerAtAllIsAnErrorValue) {
    const auto host = PulseHost::connect();
    ASSERT_FALSE(host);
    EXPECT_EQ(host.error().kind, StreamFaultKind::HostNotAvailable);
    EXPECT_FALSE(to_string(host.error()).empty());
}

TEST_F(PulseHostWithoutServer, TheDefaultHostFallsBackToAlsa) {
    const auto host = open_default_host();
    ASSERT_TRUE(host) << to_string(host.error());
    EXPECT_EQ((*host)->kind(), HostKind::Alsa);
}

TEST_F(PulseHostWithoutServer, ASilentServerFailsTheProbeAtItsDeadline) {
    const SilentSocket server(socket_path);
    ASSERT_TRUE(server.listening);
    // The 500 ms given here must appear in the error's text.
    const auto host = PulseHost::connect(std::chrono::milliseconds(500));
    ASSERT_FALSE(host);
    EXPECT_EQ(host.error(), (HostError{StreamFaultKind::HostNotAvailable,
                                       "the PulseAudio server did not answer within 500 ms"}));
}

// The probe's timing, with bounds generous enough for a loaded machine: it waits out its deadline
// for a silent server and gives up at once when there is none, so that ALSA takes over quickly.
struct PulseProbeIntegration : PulseHostWithoutServer {};

TEST_F(PulseProbeIntegration, WaitsOutItsDeadlineOnlyForAServerThatTookTheConnection) {
    const auto started = Clock::now();
    ASSERT_TRUE(open_default_host());
    EXPECT_LT(Clock::now() - started, PULSE_PROBE_TIMEOUT + std::chrono::seconds(5));

    // Bound only after the first half, which needs the path to lead nowhere.
    const SilentSocket server(socket_path);
    ASSERT_TRUE(server.listening);
    const auto waited_from = Clock::now();
    ASSERT_FALSE(PulseHost::connect(std::chrono::milliseconds(500)));
    const auto elapsed = Clock::now() - waited_from;
    // An early return would mean that the probe gave up on a server that might still have
    // answered.
    EXPECT_GE(elapsed, std::chrono::milliseconds(500));
    EXPECT_LT(elapsed, std::chrono::milliseconds(500) + std::chrono::seconds(5));
}

}  // namespace
}  // namespace tessaron::audio::host
