// The menus' view of the App: the settings and device lists the menu model is built from.
#pragma once

#include "view_model/menu_model.hpp"

namespace tessaron::app {

class App;

// Borrowed from the App, valid while it is.
MenuState menu_state(const App& app);

}  // namespace tessaron::app
