// The main view's dialogs: the station, template-variables and device-lost dialogs, each drawn
// while its App condition holds, stacked as modal windows in that order.
#pragma once

#include "ui/window/window_context.hpp"
#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;

// Draws the open dialogs and hands back what each body reported. UI thread, inside a frame, after
// the panels.
void show_dialogs(const App& app, const WindowContext& window, AppActions& actions);

}  // namespace tessaron::app
