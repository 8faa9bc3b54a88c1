#include "ui/window/window_shell.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/eventually.hpp"
#include "testing/scratch_folder.hpp"
#include "ui/testing/in_process_window.hpp"
#include "ui/testing/xvfb_server.hpp"
#include "values/window_name.hpp"

namespace tessaron::app {
namespace {

// What the probe thread and the window's client tell each other.
struct Probe {
    std::atomic<int> frames{0};
    std::atomic<bool> close_wanted{false};
    std::atomic<bool> closed_by_client{false};
    std::atomic<bool> client_dropped{false};
};

// Draws nothing; closes the window in the first frame after the probe asked for it.
class ProbedClient final : public WindowClient {
  public:
    explicit ProbedClient(Probe& probe) : m_probe(probe) {}
    ~ProbedClient() override { m_probe.client_dropped.store(true); }
    void update(WindowContext& context) override {
        m_probe.frames.fetch_add(1);
        if (m_probe.close_wanted.load()) {
            context.send_close();
            m_probe.closed_by_client.store(true);
        }
    }

  private:
    Probe& m_probe;
};

// The window shell on a private X server, with a probe thread that runs while the loop waits.
class WindowShellIntegration : public ::testing::Test {
  protected:
    // Runs the shell until it ends; `probe_body` runs on its own thread meanwhile, given the
    // wake-up. When the window is still open after it, the loop is ended so the test can report.
    void run(const std::function<void(const WakeUp&)>& probe_body) {
        ASSERT_TRUE(xvfb.running());
        std::jthread prober;
        const WindowOptions options{"tessaron-sstv", {1024.0f, 768.0f}, window_icon()};
        result = run_window(window_name(), options, [&](WindowContext& context) {
            prober = std::jthread([this, probe_body, wake_up = context.wake_up()] {
                probe_body(wake_up);
                if (!base::testing::eventually([&] { return probe.client_dropped.load(); })) {
                    SDL_Event quit{};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                }
            });
            return std::make_unique<ProbedClient>(probe);
        });
        prober = {};
    }

    testing::XvfbServer xvfb;
    testing::InProcessWindowEnvironment environment{xvfb};
    Probe probe;
    std::expected<void, WindowError> result;
};

TEST_F(WindowShellIntegration, TheWindowOpensUnderItsNameOverThePictureBackdrop) {
    std::string title;
    bool backdrop_seen = false;
    run([&](const WakeUp& wake_up) {
        const std::string window = testing::find_window("^Tessaron");
        title = testing::run_tool({"xdotool", "getwindowname", window}).output;
        // Where nothing is drawn the picture backdrop shows: the GL context really draws.
        backdrop_seen = base::testing::eventually(
            [&] { return testing::window_pixel(window, 200, 200).find("(10,10,13)") != std::string::npos; });
        probe.close_wanted.store(true);
        wake_up.request();
    });
    ASSERT_TRUE(result.has_value()) << to_string(result.error());
    EXPECT_EQ(title, "Tessaron SSTV 0.4.2\n");
    EXPECT_TRUE(backdrop_seen);
    EXPECT_TRUE(probe.closed_by_client.load());
}

TEST_F(WindowShellIntegration, AnIdleWindowDrawsNothingUntilAWorkerWakesIt) {
    int idle_frames = -1;
    run([&](const WakeUp& wake_up) {
        testing::find_window("^Tessaron");
        // The frames that lay the window out and answer its first events come and go.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int settled = probe.frames.load();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        idle_frames = probe.frames.load() - settled;
        // Only the wake-up can draw the frame that sees the close request.
        probe.close_wanted.store(true);
        wake_up.request();
    });
    ASSERT_TRUE(result.has_value()) << to_string(result.error());
    EXPECT_EQ(idle_frames, 0);
    EXPECT_TRUE(probe.closed_by_client.load());
}

// Each quit signal ends the loop as the close button does, so the client is dropped normally; a
// logout's SIGTERM with a SIGHUP right behind it is no different.
class WindowShellQuitIntegration : public WindowShellIntegration,
                                   public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(WindowShellQuitIntegration, TheSignalsEndTheLoopAndDropTheClient) {
    run([&](const WakeUp&) {
        testing::find_window("^Tessaron");
        for (const int signal_number : GetParam()) {
            ::kill(::getpid(), signal_number);
        }
    });
    ASSERT_TRUE(result.has_value()) << to_string(result.error());
    EXPECT_TRUE(probe.client_dropped.load());
    EXPECT_FALSE(probe.closed_by_client.load());
}

INSTANTIATE_TEST_SUITE_P(QuitSignals, WindowShellQuitIntegration,
                         ::testing::Values(std::vector<int>{SIGTERM}, std::vector<int>{SIGHUP},
                                           std::vector<int>{SIGINT}, std::vector<int>{SIGQUIT},
                                           std::vector<int>{SIGTERM, SIGHUP}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& tested) {
                             std::string name;
                             for (const int signal_number : tested.param) {
                                 name += (name.empty() ? "" : "Then") +
                                         std::string(::sigabbrev_np(signal_number));
                             }
                             return name;
                         });

// A user signal and a write to a pipe nobody reads change nothing: the window stays until closed.
TEST_F(WindowShellIntegration, UserSignalsAndABrokenPipeLeaveTheWindowRunning) {
    bool alive_after = false;
    run([&](const WakeUp& wake_up) {
        testing::find_window("^Tessaron");
        ::kill(::getpid(), SIGUSR1);
        ::kill(::getpid(), SIGUSR2);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        EXPECT_EQ(::write(ends[1], "x", 1), -1);
        EXPECT_EQ(errno, EPIPE);
        ::close(ends[1]);
        const int frames = probe.frames.load();
        wake_up.request();
        alive_after = base::testing::eventually([&] { return probe.frames.load() > frames; });
        probe.close_wanted.store(true);
        wake_up.request();
    });
    ASSERT_TRUE(result.has_value()) << to_string(result.error());
    EXPECT_TRUE(alive_after);
    EXPECT_TRUE(probe.closed_by_client.load());
}

}  // namespace
}  // namespace tessaron::app
