/*
 * Carries out each request by overload: `std::visit` picks the `apply` for the type held by the
 * action, so a request type without an overload does not compile. Plain settings and flags are
 * changed right here, while changes with rules of their own are passed on to the functions for
 * modes, QSO texts, dialogs, the radio and transmission. Actions in a list run one after the other
 * on the same App, so a later one sees what an earlier one did.
 */
#include "app/apply_action.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/device_lost_retry.hpp"
#include "app/dialog_edits.hpp"
#include "app/mode_choice.hpp"
#include "app/pump_workers.hpp"
#include "app/qso_edits.hpp"
#include "app/radio_rules.hpp"
#include "app/transmit_presses.hpp"
#include "process/desktop_actions.hpp"
#include "storage/bands.hpp"
#include "values/ui_scale.hpp"
#include "worker/library/library_scan.hpp"
#include "worker/rig/built_in_rig_script.hpp"

namespace tessaron::app {
namespace {

// The first device with the label wins, and null means that none has it. The pointer leads into
// `devices` and lasts only until that list changes.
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

// A changed selection is counted in its revision and composed.
void select_entry(App& app, std::optional<std::size_t>& selection, std::uint64_t& revision,
                  std::size_t index) {
    // An empty selection equals no index, so choosing entry 0 while nothing is selected still
    // counts as a change. Choosing the current entry again costs neither a revision nor a
    // composition.
    if (selection == index) {
        return;
    }
    selection = index;
    ++revision;
    request_compose(app);
}

// A label that is no longer in the list leaves the selection and the running reception as they
// are.
void apply(App& app, const SelectInputDevice& action) {
    if (const auto* device = find_device(app.audio_state.inputs, action.label)) {
        // Copied because the pointer leads into a list inside the same `audio_state` that
        // `start_reception` is handed next.
        const audio::AudioDevice chosen = *device;
        app.audio_state.selected_input = chosen;
        start_reception(app.audio_state, chosen);
    }
}
// Only the choice is stored. Unlike the input, no stream is opened, since an output stream lives
// for one transmission or tone.
void apply(App& app, const SelectOutputDevice& action) {
    if (const auto* device = find_device(app.audio_state.outputs, action.label)) {
        app.audio_state.selected_output = *device;
    }
}
void apply(App& app, const SetLanguage& action) {
    if (action.language != app.localizer.language()) {
        app.localizer = shell::Localizer(action.language);
    }
}
void apply(App& app, const OpenStationDialog&) {
    app.station_dialog_open = true;
}
void apply(App& app, const OpenVariablesDialog&) {
    // Filled anew from the saved variables at each opening, so rows that never made it into the
    // map, such as those with invalid names, do not come back.
    app.variable_rows.assign(app.settings.variables.begin(), app.settings.variables.end());
    app.variables_dialog_open = true;
}
void apply(App& app, const ToggleSendFskid&) {
    app.settings.send_fskid = !app.settings.send_fskid;
}
void apply(App& app, const ToggleContestMode&) {
    app.settings.contest = !app.settings.contest;
}
void apply(App& app, const ToggleVisRestart&) {
    // The flip comes first, because `push_receive_controls` is given no value of its own and can
    // only read the setting from the App.
    app.settings.vis_restart = !app.settings.vis_restart;
    push_receive_controls(app);
}
void apply(App& app, const ToggleVisStrict&) {
    app.settings.vis_strict = !app.settings.vis_strict;
    push_receive_controls(app);
}
void apply(App& app, const WriteDefaultScript&) {
    write_default(app, "rigcontrol.lua", BUILT_IN_RIG_SCRIPT);
}
void apply(App& app, const WriteDefaultBandPlan&) {
    write_default(app, "bands.toml", BUILT_IN_BAND_PLAN);
}
void apply(App& app, const ToggleAutoHistory&) {
    app.settings.auto_history = !app.settings.auto_history;
}
void apply(App& app, const SetHistoryFormat& action) {
    app.settings.history_format = action.format;
}
void apply(App& app, const OpenManual&) {
    open_manual(desktop_context(app));
}
void apply(App& app, const ZoomIn&) {
    app.settings.ui_scale = zoomed_in(app.settings.ui_scale);
}
void apply(App& app, const ZoomOut&) {
    app.settings.ui_scale = zoomed_out(app.settings.ui_scale);
}
void apply(App& app, const ZoomReset&) {
    app.settings.ui_scale = UI_SCALE_RESET;
}
void apply(App& app, const OpenFolder& action) {
    open_app_folder(desktop_context(app), action.folder);
}
void apply(App& app, const Quit&) {
    // Raises a flag and nothing more: the remaining actions of the same list are still applied.
    app.quit_requested = true;
}
void apply(App& app, const RefreshAudioDevices&) {
    refresh_audio_devices(app.audio_state);
}

void apply(App& app, const SelectTab& action) {
    app.tab = action.tab;
}
void apply(App& app, const SetAutoVis& action) {
    // Sets the value the request carries instead of inverting it, so applying the same request
    // twice does no harm.
    app.settings.auto_vis = action.on;
}
void apply(App& app, const SetRxMode& action) {
    set_receive_mode(app, action.mode);
}
void apply(App& app, const SetTxMode& action) {
    set_transmit_mode(app, action.mode);
}
void apply(App& app, const ToggleDspSwitch& action) {
    toggle_dsp_switch(app, action.which);
}
void apply(App& app, const SetVolume& action) {
    app.settings.volume = action.level;
}
void apply(App& app, const ResetReception&) {
    reset_reception(app.audio_state);
}
void apply(App& app, const PressTransmit&) {
    press_transmit(app);
}
void apply(App& app, const PressTone&) {
    press_tone(app);
}

void apply(App& app, const ToggleRigControl&) {
    // Changes the setting alone; no rig worker is started or dropped at this point.
    app.settings.rig.enabled = !app.settings.rig.enabled;
}
void apply(App& app, const ReconnectRig&) {
    drop_rig_worker(app);
}
void apply(App& app, const ChooseBand& action) {
    choose_band(app, action.index);
}
void apply(App& app, const StepFrequency& action) {
    step_frequency(app, action.direction);
}

void apply(App& app, const EditQsoText& action) {
    edit_qso_text(app, action.field, action.text);
}
void apply(App& app, const TidyQsoTexts&) {
    tidy_qso_texts(app);
}
void apply(App& app, const IncrementQsoNumber&) {
    increment_qso_number(app);
}
void apply(App& app, const ResetQsoNumber&) {
    reset_qso_number(app);
}

void apply(App& app, const EditStationField& action) {
    edit_station_field(app, action.field, action.text);
}
void apply(App& app, const TidyStationFields&) {
    apply_station_fields(app);
}
void apply(App& app, const CloseStationDialog&) {
    close_station_dialog(app);
}
void apply(App& app, const EditVariableRows& action) {
    // Takes the rows as typed, invalid or duplicate names included. The variables the templates
    // read stay unchanged until the rows are applied.
    app.variable_rows = action.rows;
}
void apply(App& app, const ApplyVariableRows&) {
    apply_variable_rows(app);
}
void apply(App& app, const CloseVariablesDialog&) {
    close_variables_dialog(app);
}
void apply(App& app, const RetryLostDevices&) {
    retry_lost_devices(app);
}
void apply(App& app, const DismissDeviceLost&) {
    dismiss_device_lost(app);
}

void apply(App& app, const RefreshLibraries&) {
    // Counts no revision and asks for no composition itself; the scan is handed the compose state
    // and the current inputs along with the library.
    spawn_library_scan(app.library, app.compose, compose_inputs(app), app.last_error);
}
void apply(App& app, const SelectTemplate& action) {
    select_entry(app, app.library.template_selection, app.library.template_revision, action.index);
}
void apply(App& app, const SelectStock& action) {
    select_entry(app, app.library.stock_selection, app.library.stock_revision, action.index);
}

void apply(App& app, const PreviewUploaded& action) {
    // Any tab other than Transmit means the receive preview.
    PreviewSlot& slot = action.tab == Tab::Transmit ? app.tx_preview : app.rx_preview;
    // The request names the image its texture was made from. If the preview was replaced in the
    // meantime, as a mode change does, the texture shows the old picture and is dropped, leaving
    // the slot's state to the new image.
    if (slot.image != action.pixels) {
        return;
    }
    slot.texture = action.texture;
    // A request without a texture leaves the slot marked as not uploaded.
    slot.uploaded = action.texture.has_value();
}

}  // namespace

void apply_action(App& app, const AppAction& action) {
    std::visit([&app](const auto& request) { apply(app, request); }, action);
}

void apply_actions(App& app, const AppActions& actions) {
    for (const AppAction& action : actions) {
        apply_action(app, action);
    }
}

}  // namespace tessaron::app
