/*
 * Lays out a row's label as text drawn first and an invisible item of the full cell size placed
 * over it, which is what moves the layout on.
 */
#include "ui/widgets/row_label.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace tessaron::app {

void show_row_label(float row_height, std::string_view text, float zoom) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const ImVec2 text_size = ImGui::CalcTextSize(begin, end, false);
    const ImVec2 start = ImGui::GetCursorPos();
    const float width = std::max(ROW_LABEL_WIDTH * zoom, text_size.x);
    // A text 14 high in a row of 20 starts 3 down; a text higher than the row starts at its top.
    ImGui::SetCursorPosY(start.y + std::max(row_height - text_size.y, 0.0f) * 0.5f);
    ImGui::TextUnformatted(begin, end);
    ImGui::SetCursorPos(start);
    ImGui::Dummy(ImVec2(width, row_height));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
}

}  // namespace tessaron::app
