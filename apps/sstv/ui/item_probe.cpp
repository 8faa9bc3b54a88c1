/*
 * Remembers, per key, the rectangle and disabled flag of the widget submitted last, in a recorder
 * reached through the GUI kit's IO user pointer.
 */
#include "ui/item_probe.hpp"

#include <imgui_internal.h>

namespace tessaron::app {

std::optional<ItemRect> ItemRecorder::find(std::string_view key) const {
    const auto found = m_items.find(key);
    if (found == m_items.end()) {
        return std::nullopt;
    }
    return found->second;
}

void install_item_recorder(ItemRecorder* recorder) {
    ImGui::GetIO().UserData = recorder;
}

// Call it directly after the widget, since the next one replaces the last-item data; with no
// recorder installed it does nothing.
void note_item(std::string_view key) {
    auto* recorder = static_cast<ItemRecorder*>(ImGui::GetIO().UserData);
    if (recorder == nullptr) {
        return;
    }
    const ImGuiContext& kit = *ImGui::GetCurrentContext();
    const bool disabled = (kit.LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0;
    recorder->record(std::string(key), ItemRect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), disabled});
}

}  // namespace tessaron::app
