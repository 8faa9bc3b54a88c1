#include "ui/window/window_shell.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/testing/eventually.hpp"
#include "testing/scratch_folder.hpp"
#include "ui/testing/xvfb_server.hpp"
#include "window_name.hpp"

namespace tessaron::app {
namespace {

// What the probe thread and the window's client tell each other.
struct Probe {
    std::atomic<bool> title_read{false};
    std::atomic<bool> closed_by_client{false};
    std::string title;
    bool backdrop_seen = false;
    int frames = 0;
};

// One pixel of the window as ImageMagick reads it from the X server, in its "txt:" form.
std::string window_pixel(const std::string& window, int x, int y) {
    const std::string crop = "1x1+" + std::to_string(x) + "+" + std::to_string(y);
    return testing::run_tool({"import", "-window", window, "-crop", crop, "txt:-"}).output;
}

// Draws nothing; closes the window in the first frame after the probe has read the title.
class ProbedClient final : public WindowClient {
  public:
    explicit ProbedClient(Probe& probe) : m_probe(probe) {}
    void update(WindowContext& context) override {
        ++m_probe.frames;
        if (m_probe.title_read.load()) {
            context.send_close();
            m_probe.closed_by_client.store(true);
        }
    }

  private:
    Probe& m_probe;
};

TEST(WindowShellIntegration, TheWindowOpensUnderItsNameAndAWorkerWakeUpEndsIt) {
    testing::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.running());
    testing::ScopedVariable display("DISPLAY", xvfb.display());
    testing::ScopedVariable wayland("WAYLAND_DISPLAY", std::nullopt);
    testing::ScopedVariable driver("SDL_VIDEODRIVER", "x11");

    Probe probe;
    std::jthread prober;
    const WindowOptions options{"tessaron-sstv", {1024.0f, 768.0f}, window_icon()};
    const auto result = run_window(window_name(), options, [&](WindowContext& context) {
        // The loop waits for events meanwhile: it learns that the title was read only through
        // the wake-up.
        prober = std::jthread([&probe, wake_up = context.wake_up()] {
            const std::string found =
                testing::run_tool({"xdotool", "search", "--sync", "--name", "^Tessaron"}).output;
            const std::string window = found.substr(0, found.find('\n'));
            probe.title = testing::run_tool({"xdotool", "getwindowname", window}).output;
            // Where nothing is drawn, the picture backdrop shows: the GL context really draws.
            probe.backdrop_seen = base::testing::eventually(
                [&] { return window_pixel(window, 200, 200).find("(10,10,13)") != std::string::npos; });
            probe.title_read.store(true);
            wake_up.request();
            if (!base::testing::eventually([&] { return probe.closed_by_client.load(); })) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);  // no wake-up arrived: end the loop so that the test reports it
            }
        });
        return std::make_unique<ProbedClient>(probe);
    });
    prober = {};
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(probe.title, "Tessaron SSTV 0.4.2\n");
    EXPECT_TRUE(probe.backdrop_seen);
    EXPECT_TRUE(probe.closed_by_client.load());
    EXPECT_GT(probe.frames, 0);
}

}  // namespace
}  // namespace tessaron::app
