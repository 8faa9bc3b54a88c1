// How much the idle program costs: the real window with the App, its capture open on the default
// input and nothing else happening, for --seconds. Reports frames per second and the process's
// CPU time in per cent of one core, and, from the third second on (start-up done), each thread's
// share. Start-up as the program does it (lock, folders, settings, log), so run it with a scratch
// HOME and an X display, such as a private Xvfb:
//   HOME=$(mktemp -d) xvfb-run -a build/bench/window_idle [--seconds S]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cpu_time.hpp"
#include "number_option.hpp"
#include "program/create_app.hpp"
#include "program/first_frame_size.hpp"
#include "program/start_up.hpp"
#include "thread_cpu.hpp"
#include "ui/window/window_icon.hpp"
#include "values/app_identity.hpp"
#include "values/window_name.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The measured stretch begins once start-up (fonts, first frames, the first composition) is over.
constexpr std::chrono::seconds SETTLING{2};

// What each thread spent in a stretch of `seconds`, by name, in per cent of one core. The UI
// thread is the process's first; the software GL driver's threads keep the process's name.
void print_thread_shares(const std::map<long, tessaron::bench::ThreadTime>& before,
                         const std::map<long, tessaron::bench::ThreadTime>& after, double seconds) {
    std::map<std::string, double> by_name;
    double total = 0.0;
    for (const auto& [id, time] : after) {
        const auto earlier = before.find(id);
        const double spent = time.seconds - (earlier != before.end() ? earlier->second.seconds : 0.0);
        const std::string name = id == static_cast<long>(::getpid()) ? "UI thread" : time.name;
        by_name[name] += spent;
        total += spent;
    }
    std::vector<std::pair<std::string, double>> shares(by_name.begin(), by_name.end());
    std::ranges::sort(shares, [](const auto& a, const auto& b) { return a.second > b.second; });
    std::printf("idle over %.1f s after %lld s of start-up, per thread (%% of one core):\n", seconds,
                static_cast<long long>(SETTLING.count()));
    for (const auto& [name, spent] : shares) {
        std::printf("  %-24s %6.2f\n", name.c_str(), 100.0 * spent / seconds);
    }
    std::printf("  %-24s %6.2f\n", "all threads", 100.0 * total / seconds);
}

// The threads' times once start-up is over and at the end, with the seconds in between.
struct ThreadMeasurement {
    std::map<long, tessaron::bench::ThreadTime> before;
    std::map<long, tessaron::bench::ThreadTime> after;
    double seconds = 0.0;
};

// The App's own client, counting its frames, measuring the threads and closing the window once
// the time is up.
class CountingClient final : public tessaron::app::WindowClient {
  public:
    CountingClient(std::unique_ptr<tessaron::app::WindowClient> app, double seconds, int& frames,
                   ThreadMeasurement& threads)
        : m_app(std::move(app)),
          m_started(Clock::now()),
          m_end(m_started +
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))),
          m_frames(frames),
          m_threads(threads) {}

    void update(tessaron::app::WindowContext& context) override {
        ++m_frames;
        m_app->update(context);
        const auto now = Clock::now();
        if (!m_settled && now >= m_started + SETTLING) {
            m_settled = now;
            m_threads.before = tessaron::bench::thread_times();
        }
        if (now >= m_end) {
            if (m_settled && m_threads.after.empty()) {
                m_threads.after = tessaron::bench::thread_times();
                m_threads.seconds = std::chrono::duration<double>(now - *m_settled).count();
            }
            context.send_close();
        }
    }

  private:
    std::unique_ptr<tessaron::app::WindowClient> m_app;
    Clock::time_point m_started;
    Clock::time_point m_end;
    int& m_frames;
    ThreadMeasurement& m_threads;
    std::optional<Clock::time_point> m_settled;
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
    ThreadMeasurement threads;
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
                frames, threads);
        });
    if (!result) {
        std::fprintf(stderr, "window_idle: %s\n", app::to_string(result.error()).c_str());
        return 1;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = tessaron::bench::process_cpu_seconds() - cpu_started;
    std::printf("%d frames in %.1f s: %.2f frames per second, CPU %.2f %% of one core (start-up included)\n",
                frames, wall, frames / wall, 100.0 * cpu / wall);
    if (!threads.after.empty()) {
        print_thread_shares(threads.before, threads.after, threads.seconds);
    }
    return 0;
}
