#include "ui/dialogs/dialogs.hpp"

#include <vector>

#include "app/app.hpp"
#include "ui/dialogs/device_lost_dialog.hpp"
#include "ui/dialogs/station_dialog.hpp"
#include "ui/dialogs/variables_dialog.hpp"
#include "ui/modal_stack.hpp"

namespace tessaron::app {

void show_dialogs(App& app, const WindowContext& window) {
    // The texts and flags of this frame's drawing; they outlive the stack that uses them.
    StationDialogFlags station;
    VariablesDialogFlags variables;
    DeviceLostFlags lost;
    std::vector<ModalDialog> open;
    if (app.station_dialog_open) {
        open.push_back(ModalDialog{"##station-dialog",
                                   [&, texts = StationDialogTexts::from(app.localizer)] {
                                       show_station_dialog(texts, app.station_callsign, app.station_qth,
                                                           app.station_grid, station, window);
                                   },
                                   [&](bool close) { return finish_station_dialog(app, station, close); }});
    }
    if (app.variables_dialog_open) {
        open.push_back(
            ModalDialog{"##variables-dialog",
                        [&, texts = VariablesDialogTexts::from(app.localizer)] {
                            show_variables_dialog(texts, app.variable_rows, variables, window);
                        },
                        [&](bool close) { return finish_variables_dialog(app, variables, close); }});
    }
    if (app.device_lost) {
        open.push_back(ModalDialog{
            "##device-lost-dialog",
            [&, body = device_lost_text(app.localizer, *app.device_lost), detail = app.device_lost->detail,
             stopped = StoppedStreams{app.audio_state.capture_lost, app.audio_state.output_lost}] {
                show_device_lost_dialog(body, app.localizer, detail, stopped, lost, window);
            },
            [&](bool close) { return finish_device_lost_dialog(app, lost, close); }});
    }
    show_modal_stack(open);
}

}  // namespace tessaron::app
