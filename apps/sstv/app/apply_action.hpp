// What a menu action does to the App: device choices, the language, dialogs, toggles, default
// files, history options, the manual, zoom steps, folders and quitting. Settings it changes reach
// config.toml through the same frame's save. UI thread.
#pragma once

#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;

void apply_action(App& app, const AppAction& action);

}  // namespace tessaron::app
