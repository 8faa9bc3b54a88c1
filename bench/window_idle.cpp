// How much the idle program costs: the real window with the App, its capture open on the default
// input and nothing else happening, for --seconds. Reports frames per second and the process's
// CPU time in per cent of one core. Start-up as the program does it (lock, folders, settings,
// log), so run it with a scratch HOME and an X display, such as a private Xvfb:
//   HOME=$(mktemp -d) xvfb-run -a build/bench/window_idle [--seconds S]
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "app/create_app.hpp"
#include "app/first_frame_size.hpp"
#include "app_identity.hpp"
#include "cpu_time.hpp"
#include "number_option.hpp"
#include "start_up.hpp"
#include "ui/window/window_icon.hpp"
#include "window_name.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The App's own client, counting its frames and closing the window once the time is up.
class CountingClient final : public tessaron::app::WindowClient {
  public:
    CountingClient(std::unique_ptr<tessaron::app::WindowClient> app, double seconds, int& frames)
        : m_app(std::move(app)),
          m_end(Clock::now() +
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))),
          m_frames(frames) {}

    void update(tessaron::app::WindowContext& context) override {
        ++m_frames;
        m_app->update(context);
        if (Clock::now() >= m_end) {
            context.send_close();
        }
    }

  private:
    std::unique_ptr<tessaron::app::WindowClient> m_app;
    Clock::time_point m_end;
    int& m_frames;
};

}  // namespace

int main(int argc, char** argv) {
    namespace app = tessaron::app;
    double seconds = 10.0;
    for (int index = 1; index < argc; index += 2) {
        if (std::string_view(argv[index]) != "--seconds" || index + 1 >= argc) {
            std::fprintf(stderr, "usage: window_idle [--seconds S]\n");
            return 2;
        }
        seconds = tessaron::bench::parse_number<double>(argv[index + 1]).value_or(seconds);
    }

    auto instance = app::prepare_instance(app::Environment::of_process());
    if (!instance || !*instance) {
        std::fprintf(stderr, "window_idle: start-up failed or another instance runs\n");
        return 1;
    }
    auto services = app::AppServices::system();
    if (!services) {
        std::fprintf(stderr, "window_idle: no sound system\n");
        return 1;
    }

    int frames = 0;
    const auto started = Clock::now();
    const double cpu_started = tessaron::bench::process_cpu_seconds();
    const app::WindowOptions options{std::string(app::APPLICATION_ID), app::WINDOW_SIZE_CAP,
                                     app::window_icon()};
    const auto result = app::run_window(
        app::window_name(), options,
        [&, paths = std::move((*instance)->paths), lock = std::move((*instance)->lock),
         services = std::move(*services)](app::WindowContext& context) mutable {
            return std::make_unique<CountingClient>(
                app::create_app(context, std::move(paths), std::move(services), std::move(lock)), seconds,
                frames);
        });
    if (!result) {
        std::fprintf(stderr, "window_idle: %s\n", result.error().c_str());
        return 1;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = tessaron::bench::process_cpu_seconds() - cpu_started;
    std::printf("%d frames in %.1f s: %.2f frames per second, CPU %.2f %% of one core (start-up included)\n",
                frames, wall, frames / wall, 100.0 * cpu / wall);
    return 0;
}
