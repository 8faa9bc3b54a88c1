#include "ui/view/main_view.hpp"

#include <imgui.h>

#include <functional>
#include <string>

#include "app/app.hpp"
#include "app/transmission.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/menu_bar.hpp"
#include "ui/view/library_panel.hpp"
#include "ui/view/panel_layout.hpp"
#include "ui/view/qso_section.hpp"
#include "ui/view/radio_section.hpp"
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

// The panels' contents so far: the tab row, the section headings and the radio and QSO blocks.
void show_side_panel(App& app, const WindowContext& context) {
    show_tab_bar(app.tab, app.localizer);
    show_heading(context, app.localizer.text("section-rx-state"));
    show_heading(context, app.localizer.text("section-radio"));
    show_radio_section(app, context);
    show_heading(context, app.localizer.text("section-qso"));
    show_qso_section(app, context);
}

void show_picture_view() {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    ImGui::GetWindowDrawList()->AddRectFilled(min, ImVec2(min.x + available.x, min.y + available.y),
                                              PICTURE_BACKGROUND);
}

void show_status_bar() {}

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

    show_dialogs(app, context);
    return action;
}

}  // namespace tessaron::app
