// The station dialog: the station's call sign, QTH and grid, tidied and composed as soon as a
// field is left, not only when the dialog closes.
#pragma once

#include <string>

#include "shell/i18n/localizer.hpp"
#include "ui/window/window_context.hpp"
#include "view_model/app_action.hpp"

namespace tessaron::app {

struct StationDialogTexts {
    std::string title;
    std::string callsign;
    std::string qth;
    std::string grid;
    std::string hint;
    std::string note;
    std::string close;

    static StationDialogTexts from(const shell::Localizer& localizer);
};

// What one drawing of the body reported.
struct StationDialogFlags {
    bool close_pressed = false;
    bool edited = false;  // a field lost keyboard focus
};

// Draws the body, editing the three texts in place (the caller's copies). Inside the dialog's
// modal window.
void show_station_dialog(const StationDialogTexts& texts, std::string& callsign, std::string& qth,
                         std::string& grid, StationDialogFlags& flags, const WindowContext& window);

// Hands back the edits' tidying after a field was left, or the close on the close button or a
// close request; whether the dialog stays open.
bool finish_station_dialog(const StationDialogFlags& flags, bool close_requested, AppActions& actions);

}  // namespace tessaron::app
