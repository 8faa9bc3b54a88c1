#include "ui/view/main_view.hpp"

#include <imgui.h>

#include "app/app.hpp"
#include "app/transmission.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/menu_bar.hpp"
#include "ui/picture/picture_view.hpp"
#include "ui/side/side_panel.hpp"
#include "ui/status/status_bar.hpp"
#include "ui/view/library_panel.hpp"
#include "ui/view/panel_layout.hpp"

namespace tessaron::app {

std::optional<AppAction> show_main_view(App& app, const std::vector<Menu>& menus, WindowContext& context,
                                        RasterTextures& textures) {
    std::optional<AppAction> action;
    PanelContents panels;
    panels.menu_bar = [&] { action = show_menu_bar(menus); };
    panels.status_bar = [&] { show_status_audio(app, context.text_fonts().heading); };
    panels.side_panel = [&] { show_side_panel(app, context); };
    panels.library = [&] { show_library_panel(app, context); };
    panels.library_enabled = !transmission_under_way(app.output.transmit_status.phase);
    panels.picture = [&] { show_picture_view(app, textures, context.zoom_factor()); };
    show_panels(panels, context.zoom_factor());

    show_dialogs(app, context);
    return action;
}

}  // namespace tessaron::app
