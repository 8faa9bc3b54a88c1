#include "ui/modal_stack.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace tessaron::app {
namespace {

// True when the popup begun last is the top of the kit's popup stack: no popup or later modal is
// open above it.
bool current_popup_is_top() {
    const ImGuiContext& kit = *ImGui::GetCurrentContext();
    return !kit.OpenPopupStack.empty() && kit.OpenPopupStack.back().Window == ImGui::GetCurrentWindow();
}

bool close_requested() {
    if (!current_popup_is_top()) {
        return false;
    }
    const ImGuiContext& kit = *ImGui::GetCurrentContext();
    // A modal keeps the pointer from hovering anything outside it: a click that hovers no window
    // fell on the backdrop.
    const bool backdrop_click = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && kit.HoveredWindow == nullptr;
    return backdrop_click || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

}  // namespace

void show_modal_stack(std::span<const ModalDialog> dialogs) {
    if (dialogs.empty()) {
        return;
    }
    const ModalDialog& dialog = dialogs.front();
    if (!ImGui::IsPopupOpen(dialog.id)) {
        ImGui::OpenPopup(dialog.id);
    }
    if (!ImGui::BeginPopupModal(dialog.id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    dialog.body();
    // Asked before the later dialogs are drawn: one that closes in this frame must not make this
    // one the top modal for the same Escape or click.
    const bool close = close_requested();
    show_modal_stack(dialogs.subspan(1));
    if (!dialog.finish(close)) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace tessaron::app
