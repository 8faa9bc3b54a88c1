// The whole window, drawn once per frame from the App: the menu bar, the status bar, the side
// panel with the tab row, the library panel (greyed out while sending) and the picture area, then
// the open dialogs stacked. It reads the App and hands back what the user asked, in the order it
// was drawn. UI thread, inside a frame.
#pragma once

#include <vector>

#include "ui/picture/raster_textures.hpp"
#include "ui/window/window_context.hpp"
#include "view_model/app_action.hpp"
#include "view_model/menu_model.hpp"

namespace tessaron::app {

class App;

AppActions show_main_view(const App& app, const std::vector<Menu>& menus, WindowContext& context,
                          RasterTextures& textures);

}  // namespace tessaron::app
