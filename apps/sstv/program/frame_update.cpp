/*
 * Runs one pass of the App against its window. State flows in first (monitor size, worker results,
 * zoom), the menus are built from it, and the view draws and returns actions. Once those are
 * applied, the result flows back out as zoom, title, saved settings, repaint request and close.
 */
#include "program/frame_update.hpp"

#include <string>
#include <utility>

#include "app/app.hpp"
#include "app/apply_action.hpp"
#include "app/menu_state.hpp"
#include "app/pump_workers.hpp"
#include "app/repaint_delay.hpp"
#include "app/settings_sync.hpp"
#include "app/transmission.hpp"
#include "program/first_frame_size.hpp"
#include "ui/window/window_context.hpp"
#include "values/ui_scale.hpp"

namespace tessaron::app {
namespace {

// Until the monitor is known the step repeats; the shell never fits the window itself.
void size_window_once(App& app, WindowContext& window) {
    if (app.window_sized) {
        return;
    }
    if (const auto monitor = window.monitor_size()) {
        if (const auto size = first_frame_size(*monitor)) {
            window.send_inner_size(*size);
        }
        // Set even when no size had to be sent, so a later, smaller monitor does not resize the
        // window.
        app.window_sized = true;
    }
}

// Looks the text up every frame, so a language change reaches the title without a signal of its
// own.
void follow_title(App& app, WindowContext& window) {
    std::string title = app.localizer.text("app-title");
    if (title != app.window_title) {
        window.send_title(title);
        app.window_title = std::move(title);
    }
}

RepaintInputs repaint_inputs(const App& app) {
    return RepaintInputs{
        .sending = transmission_under_way(app.output.transmit_status.phase) || app.tone_deadline.has_value(),
        .awaiting_worker = app.compose.in_flight || app.library.receiver.has_value(),
        .uses_timestamp = app.compose.uses_timestamp,
        .unix_seconds = current_unix_seconds(),
        .capture_open = app.audio_state.capture.has_value(),
        .rig_enabled = app.settings.rig.enabled,
    };
}

}  // namespace

void update_frame(App& app, WindowContext& window, const MainView& view) {
    size_window_once(app, window);
    pump_workers(app);
    // The window's zoom replaces the stored one here, so a zoom change must come from an action,
    // which is applied after this line.
    app.settings.ui_scale = clamp_ui_scale(window.zoom_factor());

    const std::vector<Menu> menus = build_menu_model(menu_state(app));
    apply_actions(app, view(app, menus, window));

    // Differs after a zoom action or when the clamp above changed the factor.
    if (window.zoom_factor() != app.settings.ui_scale) {
        window.set_zoom_factor(app.settings.ui_scale);
    }
    follow_title(app, window);
    save_changed_settings(app);
    if (const auto delay = repaint_delay(repaint_inputs(app))) {
        window.request_repaint_after(*delay);
    }
    if (app.quit_requested) {
        window.send_close();
    }
}

}  // namespace tessaron::app
