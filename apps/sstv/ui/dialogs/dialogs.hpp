// The main view's dialogs: the station, template-variables and device-lost dialogs, each drawn
// while its App condition holds, stacked as modal windows in that order.
#pragma once

#include "ui/window/window_context.hpp"

namespace tessaron::app {

class App;

// Draws the open dialogs and applies what each body reported; a dialog never produces an action.
// UI thread, inside a frame, after the panels.
void show_dialogs(App& app, const WindowContext& window);

}  // namespace tessaron::app
