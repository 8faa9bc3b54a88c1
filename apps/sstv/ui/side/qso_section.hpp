// The QSO block of the side panel: the other station's call sign, the reports received and sent
// and the contest serial number, which the transmit template shows. Every change asks for a new
// transmit frame.
#pragma once

#include "ui/window/window_context.hpp"

namespace tessaron::app {

class App;

// Draws the three rows and the number buttons and applies them in the same frame: the call sign
// upper-cased while it is typed, all four texts trimmed once any field loses focus. UI thread,
// inside the side panel.
void show_qso_section(App& app, const WindowContext& window);

// The "NR Incr." and "NR Reset" buttons, usable only in contest mode, applied at the press.
void qso_number_buttons(App& app);

}  // namespace tessaron::app
