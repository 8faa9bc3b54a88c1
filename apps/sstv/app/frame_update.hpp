// One frame of the App as the window shell runs it: what draws the window, and the menus' view of
// the App. App::update itself is declared with the App.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ui/app_action.hpp"
#include "ui/menu_model.hpp"
#include "ui/window/window_context.hpp"

namespace tessaron::app {

class App;

// Draws the window from the App and the menus and gives back the menu's action, if any.
using MainView = std::function<std::optional<AppAction>(App&, const std::vector<Menu>&, WindowContext&)>;

// The menus' view of the App, borrowed from it.
MenuState menu_state(const App& app);

}  // namespace tessaron::app
