#include "ui/view/main_view.hpp"

#include <imgui.h>

#include <functional>
#include <string>

#include "app/app.hpp"
#include "app/transmission.hpp"
#include "ui/menu_bar.hpp"
#include "ui/modal_stack.hpp"
#include "ui/view/panel_layout.hpp"
#include "ui/view/tab_bar.hpp"

namespace tessaron::app {
namespace {

constexpr ImU32 PICTURE_BACKGROUND = IM_COL32(10, 10, 13, 255);

// A section heading: the heading size in the subdued text colour.
void show_heading(const WindowContext& context, const std::string& text) {
    ImGui::PushFont(context.text_fonts().heading);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// The panels' contents so far: the tab row and the section headings.
void show_side_panel(App& app, const WindowContext& context) {
    show_tab_bar(app.tab, app.localizer);
    show_heading(context, app.localizer.text("section-rx-state"));
}

void show_library_panel(App& app, const WindowContext& context) {
    show_heading(context, app.localizer.text("section-templates"));
    show_heading(context, app.localizer.text("section-stocks"));
}

void show_picture_view() {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    ImGui::GetWindowDrawList()->AddRectFilled(min, ImVec2(min.x + available.x, min.y + available.y),
                                              PICTURE_BACKGROUND);
}

void show_status_bar() {}

// A dialog that shows its title and closes on Escape or a backdrop click.
ModalDialog titled_dialog(const char* id, std::string title, std::function<void()> close) {
    return ModalDialog{id, [title = std::move(title)] { ImGui::TextUnformatted(title.c_str()); },
                       [close = std::move(close)](bool close_requested) {
                           if (close_requested) {
                               close();
                           }
                           return !close_requested;
                       }};
}

std::vector<ModalDialog> open_dialogs(App& app) {
    std::vector<ModalDialog> dialogs;
    if (app.station_dialog_open) {
        dialogs.push_back(titled_dialog("##station-dialog", app.localizer.text("station-title"),
                                        [&app] { app.station_dialog_open = false; }));
    }
    if (app.variables_dialog_open) {
        dialogs.push_back(titled_dialog("##variables-dialog", app.localizer.text("custom-title"),
                                        [&app] { app.variables_dialog_open = false; }));
    }
    if (app.device_lost) {
        dialogs.push_back(titled_dialog("##device-lost-dialog", app.localizer.text("device-lost-title"),
                                        [&app] { app.device_lost.reset(); }));
    }
    return dialogs;
}

}  // namespace

std::optional<AppAction> show_main_view(App& app, const std::vector<Menu>& menus, WindowContext& context) {
    std::optional<AppAction> action;
    PanelContents panels;
    panels.menu_bar = [&] { action = show_menu_bar(menus); };
    panels.status_bar = [] { show_status_bar(); };
    panels.side_panel = [&] { show_side_panel(app, context); };
    panels.library = [&] { show_library_panel(app, context); };
    panels.library_enabled = !transmission_under_way(app.output.transmit_status.phase);
    panels.picture = [] { show_picture_view(); };
    show_panels(panels, context.zoom_factor());

    const std::vector<ModalDialog> dialogs = open_dialogs(app);
    show_modal_stack(dialogs);
    return action;
}

}  // namespace tessaron::app
