#include "app/settings_sync.hpp"

#include "app/app.hpp"
#include "storage/settings_writer.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::app {
namespace {

std::optional<std::string> selected_name(const std::vector<tmpl::LibraryEntry>& list,
                                         const std::optional<std::size_t>& selection) {
    if (!selection || *selection >= list.size()) {
        return std::nullopt;
    }
    return list[*selection].path.filename().native();
}

std::optional<std::string> label_of(const std::optional<audio::AudioDevice>& device) {
    if (!device) {
        return std::nullopt;
    }
    return device->label;
}

}  // namespace

Settings collect_settings(const App& app) {
    return Settings{
        .language = app.localizer.language(),
        .ui_scale = app.ui_scale,
        .input_device = label_of(app.audio_state.selected_input),
        .output_device = label_of(app.audio_state.selected_output),
        .callsign = app.station_callsign,
        .qth = app.station_qth,
        .grid = app.station_grid,
        .qso_number = app.qso_number,
        .variables = app.custom_variables,
        .template_name = selected_name(app.library.template_list, app.library.template_selection),
        .stock = selected_name(app.library.stock_list, app.library.stock_selection),
        .rx_mode = app.rx_mode,
        .auto_vis = app.auto_vis,
        .afc = app.afc,
        .lms = app.lms,
        .slant = app.slant,
        .vis_restart = app.vis_restart,
        .vis_strict = app.vis_strict,
        .auto_history = app.auto_history,
        .history_format = app.history_format,
        .tx_mode = app.tx_mode,
        .send_fskid = app.send_fskid,
        .contest = app.contest,
        .volume = app.volume,
        .rig = RigConfig{.enabled = app.rig_enabled,
                         .poll_interval = app.poll_interval,
                         .lead_in = app.lead_in,
                         .tail = app.tail,
                         .ports = app.rig_ports},
    };
}

bool save_changed_settings(App& app) {
    Settings current = collect_settings(app);
    if (current == app.last_saved) {
        return false;
    }
    save_settings(app.config, current);
    app.last_saved = std::move(current);
    return true;
}

}  // namespace tessaron::app
