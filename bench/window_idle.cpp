// How much an idle window costs: the window shell drawing the menu bar and the empty panels,
// asked for a frame every --repaint-ms (500 ms, as while capture is open) and otherwise idle, for
// --seconds. Reports frames per second and the process's CPU time in per cent of one core.
// Needs an X display, such as a private Xvfb:
//   xvfb-run -a build/bench/window_idle [--seconds S] [--repaint-ms MS]
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>

#include "cpu_time.hpp"
#include "number_option.hpp"
#include "ui/menu_bar.hpp"
#include "ui/view/panel_layout.hpp"
#include "ui/window/ui_fonts.hpp"
#include "ui/window/window_shell.hpp"
#include "window_name.hpp"

namespace {

using Clock = std::chrono::steady_clock;

class IdleClient final : public tessaron::app::WindowClient {
  public:
    IdleClient(double seconds, int repaint_ms, int& frames)
        : m_end(Clock::now() +
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))),
          m_repaint(repaint_ms),
          m_frames(frames) {}

    void update(tessaron::app::WindowContext& context) override {
        ++m_frames;
        const std::vector<tessaron::app::Menu> menus = tessaron::app::build_menu_model(
            {m_localizer, context.zoom_factor(), m_devices, m_devices, m_selected, m_selected});
        tessaron::app::PanelContents panels;
        panels.menu_bar = [&] { tessaron::app::show_menu_buttons(menus, m_action); };
        panels.status_bar = [] { ImGui::TextUnformatted("status"); };
        panels.side_panel = [] { ImGui::TextUnformatted("side panel"); };
        panels.library = [] { ImGui::TextUnformatted("library"); };
        panels.picture = [] { ImGui::TextUnformatted("picture"); };
        tessaron::app::show_panels(panels, context.zoom_factor());
        if (Clock::now() >= m_end) {
            context.send_close();
        }
        context.request_repaint_after(m_repaint);
    }

  private:
    Clock::time_point m_end;
    std::chrono::milliseconds m_repaint;
    int& m_frames;
    tessaron::shell::Localizer m_localizer{tessaron::shell::Language::English};
    std::vector<tessaron::audio::AudioDevice> m_devices;
    std::optional<tessaron::audio::AudioDevice> m_selected;
    std::optional<tessaron::app::AppAction> m_action;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10.0;
    int repaint_ms = 500;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string_view option = argv[index];
        if (option == "--seconds") {
            seconds = tessaron::bench::parse_number<double>(argv[index + 1]).value_or(seconds);
        } else if (option == "--repaint-ms") {
            repaint_ms = tessaron::bench::parse_number<int>(argv[index + 1]).value_or(repaint_ms);
        } else {
            std::fprintf(stderr, "usage: window_idle [--seconds S] [--repaint-ms MS]\n");
            return 2;
        }
    }

    int frames = 0;
    const auto started = Clock::now();
    const double cpu_started = tessaron::bench::process_cpu_seconds();
    const auto result = tessaron::app::run_window(
        tessaron::app::window_name(), {"tessaron-sstv", {1024.0f, 768.0f}, std::nullopt},
        [&](tessaron::app::WindowContext& context) {
            context.install_fonts(tessaron::app::load_ui_fonts());
            return std::make_unique<IdleClient>(seconds, repaint_ms, frames);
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
