/*
 * Builds the frame's list of modal dialogs from the App's state and passes it to the modal stack.
 * Each entry pairs a drawing callback with a finishing one, and the two share this frame's copies
 * and flags by reference. The App is const here: fields are edited in copies, and changes leave as
 * entries in `actions`, edits ahead of the tidying, applying or closing that depends on them.
 */
#include "ui/dialogs/dialogs.hpp"

#include <string>
#include <vector>

#include "app/app.hpp"
#include "ui/dialogs/device_lost_dialog.hpp"
#include "ui/dialogs/station_dialog.hpp"
#include "ui/dialogs/variables_dialog.hpp"
#include "ui/modal_stack.hpp"

namespace tessaron::app {
namespace {

// The station fields as drawn, typed into copies of the App's texts.
struct StationEdits {
    std::string callsign;
    std::string qth;
    std::string grid;
};

// Each field typed into, as an edit.
void hand_back(const App& app, StationEdits edits, AppActions& actions) {
    // Compared with the App's text, so an untouched field queues nothing: typing only in the grid
    // gives a single `EditStationField`.
    if (edits.callsign != app.settings.callsign) {
        actions.emplace_back(EditStationField{StationField::Callsign, std::move(edits.callsign)});
    }
    if (edits.qth != app.settings.qth) {
        actions.emplace_back(EditStationField{StationField::Qth, std::move(edits.qth)});
    }
    if (edits.grid != app.settings.grid) {
        actions.emplace_back(EditStationField{StationField::Grid, std::move(edits.grid)});
    }
}

}  // namespace

void show_dialogs(const App& app, const WindowContext& window, AppActions& actions) {
    // The texts, copies and flags of this frame's drawing; they outlive the stack that uses them.
    StationEdits station_edits{app.settings.callsign, app.settings.qth, app.settings.grid};
    StationDialogFlags station;
    // A working copy; the finishing step compares it with the App's rows to learn whether anything
    // changed.
    VariableRows rows = app.variable_rows;
    VariablesDialogFlags variables;
    DeviceLostFlags lost;
    std::vector<ModalDialog> open;
    if (app.station_dialog_open) {
        open.push_back(ModalDialog{"##station-dialog",
                                   [&, texts = StationDialogTexts::from(app.localizer)] {
                                       show_station_dialog(texts, station_edits.callsign, station_edits.qth,
                                                           station_edits.grid, station, window);
                                   },
                                   [&](bool close) {
                                       // The typed texts go first: the tidying or the close reads them.
                                       hand_back(app, std::move(station_edits), actions);
                                       return finish_station_dialog(station, close, actions);
                                   }});
    }
    if (app.variables_dialog_open) {
        open.push_back(ModalDialog{"##variables-dialog",
                                   [&, texts = VariablesDialogTexts::from(app.localizer)] {
                                       show_variables_dialog(texts, rows, variables, window);
                                   },
                                   [&](bool close) {
                                       // Moves the working rows out, so this callback can serve
                                       // only one call per frame, after the drawing.
                                       return finish_variables_dialog(app.variable_rows, std::move(rows),
                                                                      variables, close, actions);
                                   }});
    }
    // The body, the detail and the stopped flags are captured by value as the entry is built,
    // while `lost` is shared with the finishing callback.
    if (app.device_lost) {
        open.push_back(ModalDialog{
            "##device-lost-dialog",
            [&, body = device_lost_text(app.localizer, *app.device_lost), detail = app.device_lost->detail,
             stopped = StoppedStreams{app.audio_state.capture_lost, app.audio_state.output_lost}] {
                show_device_lost_dialog(body, app.localizer, detail, stopped, lost, window);
            },
            [&](bool close) { return finish_device_lost_dialog(lost, close, actions); }});
    }
    // The callbacks refer to locals of this function, so they must have run by the time this call
    // returns and must not be kept.
    show_modal_stack(open);
}

}  // namespace tessaron::app
