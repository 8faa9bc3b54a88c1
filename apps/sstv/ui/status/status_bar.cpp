#include "ui/status/status_bar.hpp"

#include "ui/widgets/item_probe.hpp"
#include "ui/window/window_style.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace tessaron::app {

void show_status_audio(const App& app, ImFont* font) {
    if (font != nullptr) {
        ImGui::PushFont(font);
    }
    show_status_dropped(status_line(app));
    if (font != nullptr) {
        ImGui::PopFont();
    }
}

void show_status_dropped(const StatusLine& line) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float row_top = ImGui::GetCursorPosY();
    const float row_height = ImGui::GetContentRegionAvail().y;
    const float text_top = row_top + std::max(row_height - ImGui::GetTextLineHeight(), 0.0f) * 0.5f;
    for (std::size_t index = 0; index < line.left.size(); ++index) {
        const StatusItem& item = line.left[index];
        if (index > 0) {
            ImGui::SameLine();
        }
        ImGui::SetCursorPosY(text_top);
        if (item.error) {
            ImGui::PushStyleColor(ImGuiCol_Text, STATUS_ERROR_TEXT);
        }
        ImGui::TextUnformatted(item.text.c_str());
        if (item.error) {
            ImGui::PopStyleColor();
        }
        note_item("status-left-" + std::to_string(index));
    }
    // From the right edge leftwards.
    float right = ImGui::GetWindowContentRegionMax().x;
    for (std::size_t index = 0; index < line.right.size(); ++index) {
        const std::string& text = line.right[index];
        const float width = ImGui::CalcTextSize(text.c_str()).x;
        ImGui::SetCursorPos(ImVec2(right - width, text_top));
        ImGui::TextUnformatted(text.c_str());
        note_item("status-right-" + std::to_string(index));
        right -= width + style.ItemSpacing.x;
    }
}

}  // namespace tessaron::app
