// The one place where what the user asked changes the App: the menu's requests (device choices,
// the language, dialogs, toggles, default files, history options, the manual, zoom steps,
// folders, quitting) and those of the side panel, the dialogs, the library and the picture view.
// Settings an action changes reach config.toml through the same frame's save. UI thread.
#pragma once

#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;

void apply_action(App& app, const AppAction& action);

// Each of `actions` in order.
void apply_actions(App& app, const AppActions& actions);

}  // namespace tessaron::app
