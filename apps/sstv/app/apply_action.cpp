#include "app/apply_action.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/pump_workers.hpp"
#include "process/desktop_actions.hpp"
#include "storage/bands.hpp"
#include "values/ui_scale.hpp"
#include "worker/rig/built_in_rig_script.hpp"

namespace tessaron::app {
namespace {

const audio::AudioDevice* find_device(const std::vector<audio::AudioDevice>& devices,
                                      const std::string& label) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const audio::AudioDevice& device) { return device.label == label; });
    return found == devices.end() ? nullptr : &*found;
}

DesktopContext desktop_context(App& app) {
    return DesktopContext{*app.desktop, app.paths, app.notice(), app.info_notice};
}

void write_default(App& app, std::string_view file_name, std::string_view content) {
    report_default_file_written(desktop_context(app), write_default_file(app.paths, file_name, content));
}

}  // namespace

void apply_action(App& app, const AppAction& action) {
    switch (action.kind) {
        case AppActionKind::SelectInputDevice:
            if (const auto* device =
                    find_device(app.audio_state.inputs, std::get<std::string>(action.payload))) {
                const audio::AudioDevice chosen = *device;
                app.audio_state.selected_input = chosen;
                start_reception(app.audio_state, chosen);
            }
            break;
        case AppActionKind::SelectOutputDevice:
            if (const auto* device =
                    find_device(app.audio_state.outputs, std::get<std::string>(action.payload))) {
                app.audio_state.selected_output = *device;
            }
            break;
        case AppActionKind::SetLanguage:
            if (const auto language = std::get<shell::Language>(action.payload);
                language != app.localizer.language()) {
                app.localizer = shell::Localizer(language);
            }
            break;
        case AppActionKind::OpenStationDialog:
            app.station_dialog_open = true;
            break;
        case AppActionKind::OpenVariablesDialog:
            app.variable_rows.assign(app.custom_variables.begin(), app.custom_variables.end());
            app.variables_dialog_open = true;
            break;
        case AppActionKind::ToggleSendFskid:
            app.send_fskid = !app.send_fskid;
            break;
        case AppActionKind::ToggleContestMode:
            app.contest = !app.contest;
            break;
        case AppActionKind::ToggleVisRestart:
            app.vis_restart = !app.vis_restart;
            push_receive_controls(app);
            break;
        case AppActionKind::ToggleVisStrict:
            app.vis_strict = !app.vis_strict;
            push_receive_controls(app);
            break;
        case AppActionKind::WriteDefaultScript:
            write_default(app, "rigcontrol.lua", BUILT_IN_RIG_SCRIPT);
            break;
        case AppActionKind::WriteDefaultBandPlan:
            write_default(app, "bands.toml", BUILT_IN_BAND_PLAN);
            break;
        case AppActionKind::ToggleAutoHistory:
            app.auto_history = !app.auto_history;
            break;
        case AppActionKind::SetHistoryFormat:
            app.history_format = std::get<HistoryFormat>(action.payload);
            break;
        case AppActionKind::OpenManual:
            open_manual(desktop_context(app));
            break;
        case AppActionKind::ZoomIn:
            app.ui_scale = zoomed_in(app.ui_scale);
            break;
        case AppActionKind::ZoomOut:
            app.ui_scale = zoomed_out(app.ui_scale);
            break;
        case AppActionKind::ZoomReset:
            app.ui_scale = UI_SCALE_RESET;
            break;
        case AppActionKind::OpenFolder:
            open_app_folder(desktop_context(app), std::get<FolderKind>(action.payload));
            break;
        case AppActionKind::Quit:
            app.quit_requested = true;
            break;
        case AppActionKind::RefreshAudioDevices:
            refresh_audio_devices(app.audio_state);
            break;
    }
}

}  // namespace tessaron::app
