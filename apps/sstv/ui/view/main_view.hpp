// The whole window, drawn once per frame from the App: the menu bar, the status bar, the side
// panel with the tab row, the library panel (greyed out while sending) and the picture area, then
// the open dialogs stacked. Only the menu bar yields an action. UI thread, inside a frame.
#pragma once

#include <optional>
#include <vector>

#include "ui/picture/raster_textures.hpp"
#include "ui/window/window_context.hpp"
#include "view_model/app_action.hpp"
#include "view_model/menu_model.hpp"

namespace tessaron::app {

class App;

std::optional<AppAction> show_main_view(App& app, const std::vector<Menu>& menus, WindowContext& context,
                                        RasterTextures& textures);

}  // namespace tessaron::app
