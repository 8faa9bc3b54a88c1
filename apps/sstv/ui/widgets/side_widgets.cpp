/*
 * Wraps kit calls in temporary style changes: each function pushes the font, colours or padding it
 * needs, draws, and pops them again before returning. The frame hands its inside to the caller's
 * body, which runs during the call, while the button reports the press and leaves the change of
 * state to the caller.
 */
#include "ui/widgets/side_widgets.hpp"

#include "ui/window/window_style.hpp"

namespace tessaron::app {

void show_section_heading(std::string_view text, ImFont* font) {
    if (font != nullptr) {
        ImGui::PushFont(font);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    if (font != nullptr) {
        ImGui::PopFont();
    }
}

void show_group_frame(const char* id, float zoom, float min_height, const std::function<void()>& body) {
    // A one-cell table: it lays its content out at the frame's inner width and grows with it.
    const float margin = GROUP_FRAME_MARGIN * zoom;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(margin, margin));
    if (ImGui::BeginTable(id, 1, ImGuiTableFlags_BordersOuter | ImGuiTableFlags_PadOuterX)) {
        // A table row's minimum height includes the cell padding, so both margins are added: at
        // zoom 1 a min_height of 50 asks for 62.
        ImGui::TableNextRow(ImGuiTableRowFlags_None, min_height + 2.0f * margin);
        ImGui::TableNextColumn();
        body();
        // EndTable may only follow a BeginTable that returned true; when it returned false the
        // body does not run either.
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

bool selectable_button(const char* label, bool selected, ImVec2 size) {
    if (selected) {
        ImGui::PushStyleColor(ImGuiCol_Button, ON_BUTTON);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ON_BUTTON_HOVERED);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ON_BUTTON_HOVERED);
        ImGui::PushStyleColor(ImGuiCol_Text, ON_BUTTON_TEXT);
    }
    const bool pressed = ImGui::Button(label, size);
    if (selected) {
        ImGui::PopStyleColor(4);
    }
    return pressed;
}

}  // namespace tessaron::app
