#include "ui/window/window_style.hpp"

namespace tessaron::app {

void apply_window_style() {
    ImGui::StyleColorsDark();
    ImVec4* colours = ImGui::GetStyle().Colors;
    // Selected rows, tabs and list entries near the on look, leaving a row's weak text readable;
    // a hovered row stays well below it.
    colours[ImGuiCol_Header] = ImVec4(0.26f, 0.59f, 0.98f, 0.80f);
    colours[ImGuiCol_HeaderHovered] = ImVec4(0.26f, 0.59f, 0.98f, 0.45f);
    colours[ImGuiCol_HeaderActive] = ON_BUTTON_HOVERED;
}

}  // namespace tessaron::app
