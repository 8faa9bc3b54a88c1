// The QSO block of the side panel: the other station's call sign, the reports received and sent
// and the contest serial number, which the transmit template shows. Every change is handed back
// as an action.
#pragma once

#include "ui/window/window_context.hpp"
#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;

// Draws the three rows and the number buttons and hands back what changed: each field's text as
// typed (the call sign upper-cased while it is typed), then TidyQsoTexts once any field loses
// focus. UI thread, inside the side panel.
void show_qso_section(const App& app, const WindowContext& window, AppActions& actions);

// The "NR Incr." and "NR Reset" buttons, usable only in contest mode.
void qso_number_buttons(const App& app, AppActions& actions);

}  // namespace tessaron::app
