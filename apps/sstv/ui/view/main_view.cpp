/*
 * Fills in one callback per area and lets show_panels run them, then draws the dialogs. The
 * callbacks append to one shared action list, so an action from a dialog comes after those from
 * the panels.
 */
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

AppActions show_main_view(const App& app, const std::vector<Menu>& menus, WindowContext& context,
                          RasterTextures& textures) {
    AppActions actions;
    PanelContents panels;
    // The callbacks hold references to locals and parameters, which is sound because show_panels
    // runs them before this function returns. The menu bar reports at most one action per frame.
    panels.menu_bar = [&] {
        if (auto action = show_menu_bar(menus)) {
            actions.push_back(std::move(*action));
        }
    };
    panels.status_bar = [&] { show_status_audio(app, context.text_fonts().heading); };
    panels.side_panel = [&] { show_side_panel(app, context, actions); };
    panels.library = [&] { show_library_panel(app, context, actions); };
    panels.library_enabled = !transmission_under_way(app.output.transmit_status.phase);
    panels.picture = [&] { show_picture_view(app, textures, context.zoom_factor(), actions); };
    show_panels(panels, context.zoom_factor());

    show_dialogs(app, context, actions);
    return actions;
}

}  // namespace tessaron::app
