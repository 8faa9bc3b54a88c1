#include "ui/widgets/text_selectable.hpp"

#include <algorithm>

namespace tessaron::app {

bool text_selectable(std::string_view text, bool selected, ImGuiSelectableFlags flags, ImVec2 size) {
    // The kit widens a selectable beyond where its text belongs (by half the item spacing, or to
    // the row's edges across columns): the text starts where the item was placed.
    const float text_left = ImGui::GetCursorScreenPos().x;
    const bool clicked = ImGui::Selectable("##text", selected, flags, size);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float text_height = ImGui::GetTextLineHeight();
    const ImVec2 at(text_left, min.y + std::max(max.y - min.y - text_height, 0.0f) * 0.5f);
    const ImVec4 clip(min.x, min.y, max.x, max.y);
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at,
                                        ImGui::GetColorU32(ImGuiCol_Text), text.data(),
                                        text.data() + text.size(), 0.0f, &clip);
    return clicked;
}

bool begin_text_combo(const char* id, std::string_view face, float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 frame_min = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetFrameHeight();
    // The face's window, kept before an open drop-down makes its popup the current window.
    ImDrawList* face_drawing = ImGui::GetWindowDrawList();
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo(id, "", ImGuiComboFlags_None);
    const ImVec4 clip(frame_min.x, frame_min.y, frame_min.x + std::max(width - height, 0.0f),
                      frame_min.y + height);
    const ImVec2 at(frame_min.x + style.FramePadding.x, frame_min.y + style.FramePadding.y);
    face_drawing->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, ImGui::GetColorU32(ImGuiCol_Text),
                          face.data(), face.data() + face.size(), 0.0f, &clip);
    return open;
}

}  // namespace tessaron::app
