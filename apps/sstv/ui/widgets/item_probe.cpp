/*
 * Hands the screen rectangles of drawn controls and windows to a recorder whose pointer travels in
 * the kit context's UserData. Drawing code calls a note function after the control; the recorder
 * keeps one rectangle per key, and find gives back a copy of it or nothing. Without a recorder,
 * both note functions end at the pointer test.
 */
#include "ui/widgets/item_probe.hpp"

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

namespace {

ItemRecorder* installed_recorder() {
    return static_cast<ItemRecorder*>(ImGui::GetIO().UserData);
}

}  // namespace

void note_item(std::string_view key) {
    if (ItemRecorder* recorder = installed_recorder()) {
        const ImGuiContext& kit = *ImGui::GetCurrentContext();
        // The flag comes from the kit's internal last-item data, which the next item drawn
        // overwrites.
        const bool disabled = (kit.LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0;
        recorder->record(std::string(key),
                         ItemRect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), disabled});
    }
}

void note_window(std::string_view key) {
    if (ItemRecorder* recorder = installed_recorder()) {
        const ImVec2 min = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        recorder->record(std::string(key), ItemRect{min, ImVec2(min.x + size.x, min.y + size.y), false});
    }
}

}  // namespace tessaron::app
