/*
 * Asks the kit about the item submitted last, so the call must directly follow its control.
 */
#include "ui/widgets/tooltip.hpp"

#include <imgui.h>

namespace tessaron::app {

void show_tooltip_on_hover(std::string_view text) {
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::EndTooltip();
    }
}

}  // namespace tessaron::app
