/*
 * Looks through the current context's windows for a popup still being measured.
 */
#include "ui/window/kit_layout.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace tessaron::app {

bool popup_awaits_next_frame() {
    const ImGuiContext& kit = *ImGui::GetCurrentContext();
    for (const ImGuiWindow* window : kit.Windows) {
        // The kit's list also keeps windows no longer drawn, hence the Active test.
        if (window->Active && (window->Flags & ImGuiWindowFlags_Popup) != 0 &&
            window->HiddenFramesCannotSkipItems > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace tessaron::app
