#include "ui/window/window_style.hpp"

namespace tessaron::app {

void apply_window_style() {
    ImGui::StyleColorsDark();
    ImVec4* colours = ImGui::GetStyle().Colors;
    colours[ImGuiCol_ButtonHovered] = OFF_BUTTON_HOVERED;
    colours[ImGuiCol_ButtonActive] = OFF_BUTTON_PRESSED;
    // Selected rows, tabs and list entries in the on look; a hovered row stays well below it.
    colours[ImGuiCol_Header] = ON_BUTTON;
    colours[ImGuiCol_HeaderHovered] = ImVec4(0.26f, 0.59f, 0.98f, 0.45f);
    colours[ImGuiCol_HeaderActive] = ON_BUTTON_HOVERED;
}

}  // namespace tessaron::app
