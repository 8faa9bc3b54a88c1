/*
 * Loads the kit's dark palette before anything else, since that call rewrites the colour table,
 * then replaces the button and row entries.
 */
#include "ui/window/window_style.hpp"

namespace tessaron::app {

void apply_window_style() {
    ImGui::StyleColorsDark();
    ImVec4* colours = ImGui::GetStyle().Colors;
    colours[ImGuiCol_ButtonHovered] = OFF_BUTTON_HOVERED;
    colours[ImGuiCol_ButtonActive] = OFF_BUTTON_PRESSED;
    colours[ImGuiCol_Header] = SELECTED_ROW;
    colours[ImGuiCol_HeaderHovered] = HOVERED_ROW;
    colours[ImGuiCol_HeaderActive] = PRESSED_ROW;
}

}  // namespace tessaron::app
