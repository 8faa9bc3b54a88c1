/*
 * Checks how connecting fails when no working PulseAudio server is there: with no socket at all,
 * and with a socket that never answers. The fixture points the client's environment into a
 * temporary directory, so a server of the user's session cannot be reached. Each test also
 * measures the time taken, because a failed attempt has to end near its limit.
 */
#include "audio/host/pulse/pulse_host.hpp"

#include "audio/host/default_host.hpp"
#include "audio/host/pulse/pulse_test_server.hpp"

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
        // libpulse can also learn a server's address from the X11 display, so that way is closed
        // too.
        environment.set("DISPLAY", std::nullopt);
        socket_path = directory.path() / "native";
        environment.set("PULSE_SERVER", "unix:" + socket_path.string());
    }

    testing::TemporaryDirectory directory;
    testing::ScopedEnvironment environment;
    std::filesystem::path socket_path;
};

TEST_F(PulseHostWithoutServer, NoServerAtAllIsAnErrorValue) {
    const auto started = Clock::now();
    const auto host = PulseHost::connect();
    ASSERT_FALSE(host);
    EXPECT_EQ(host.error().kind, StreamFaultKind::HostNotAvailable);
    EXPECT_FALSE(to_string(host.error()).empty());
    // One second of slack over the 2 s probe, for a loaded machine.
    EXPECT_LT(Clock::now() - started, PULSE_PROBE_TIMEOUT + std::chrono::seconds(1));
}

TEST_F(PulseHostWithoutServer, TheDefaultHostFallsBackToAlsaWithinTheProbe) {
    const auto started = Clock::now();
    const auto host = open_default_host();
    ASSERT_TRUE(host) << to_string(host.error());
    EXPECT_EQ((*host)->kind(), HostKind::Alsa);
    EXPECT_LT(Clock::now() - started, PULSE_PROBE_TIMEOUT + std::chrono::seconds(1));
}

// A socket that takes connections but never answers: the probe gives up at its deadline.
TEST_F(PulseHostWithoutServer, ASilentServerFailsTheProbeAtItsDeadline) {
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is left alone, so the path stays terminated.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog without accept(), so the client connects
    // and then waits for an answer.
    ASSERT_EQ(listen(listener, 4), 0);

    const auto started = Clock::now();
    const auto host = PulseHost::connect(std::chrono::milliseconds(500));
    const auto elapsed = Clock::now() - started;
    // Closed before the assertions, since a fatal one would return and leave the descriptor open.
    close(listener);
    ASSERT_FALSE(host);
    EXPECT_EQ(host.error(), (HostError{StreamFaultKind::HostNotAvailable,
                                       "the PulseAudio server did not answer within 500 ms"}));
    // The lower bound shows that the client really waited instead of failing at once.
    EXPECT_GE(elapsed, std::chrono::milliseconds(500));
    EXPECT_LT(elapsed, std::chrono::milliseconds(500) + std::chrono::seconds(2));
}

}  // namespace
}  // namespace tessaron::audio::host
