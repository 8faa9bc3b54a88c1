/*
 * Submits an ordinary kit button and then paints a folder over its face with two filled
 * rectangles, placed from the rectangle the kit reports for the button.
 */
#include "ui/view/folder_icon.hpp"

namespace tessaron::app {

bool folder_button(const char* id) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float glyph = ImGui::GetFontSize();
    // The id doubles as the button's label, so it has to begin with "##" or its text would show
    // under the folder.
    const bool pressed =
        ImGui::Button(id, ImVec2(glyph + style.FramePadding.x * 2.0f, glyph + style.FramePadding.y * 2.0f));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    // A folder a little wider than high: a tab on the back's left, the body below it.
    const float width = glyph * 0.8f;
    const float height = glyph * 0.6f;
    // With a font size of 20 the body runs from 4 above the centre to 6 below it.
    const ImVec2 body_min(centre.x - width * 0.5f, centre.y - height * 0.5f + glyph * 0.1f);
    const ImVec2 body_max(centre.x + width * 0.5f, centre.y + height * 0.5f);
    const ImVec2 tab_min(body_min.x, body_min.y - glyph * 0.15f);
    // One pixel into the body, so that no gap shows between the two shapes.
    const ImVec2 tab_max(body_min.x + width * 0.4f, body_min.y + 1.0f);
    ImDrawList* drawing = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    const float rounding = glyph * 0.08f;
    drawing->AddRectFilled(tab_min, tab_max, colour, rounding, ImDrawFlags_RoundCornersTop);
    drawing->AddRectFilled(body_min, body_max, colour, rounding);
    return pressed;
}

}  // namespace tessaron::app
