// One frame of the App as the window shell runs it: it drives the window and the main view, so
// it sits above both.
#pragma once

#include <functional>
#include <vector>

#include "view_model/app_action.hpp"
#include "view_model/menu_model.hpp"

namespace tessaron::app {

class App;
class WindowContext;

// Draws the window from the App and the menus and hands back what the user asked in this frame.
using MainView = std::function<AppActions(const App&, const std::vector<Menu>&, WindowContext&)>;

// One frame, drawn by `view`: the window sized once to the monitor, the workers drained, the
// view's actions applied in order, zoom and title kept in step, changed settings saved at once,
// the next repaint asked for and, from Quit on, the close sent every frame. UI thread.
void update_frame(App& app, WindowContext& window, const MainView& view);

}  // namespace tessaron::app
