#include "ui/widgets/tab_bar.hpp"

#include <imgui.h>

#include <string>

#include "ui/widgets/item_probe.hpp"

namespace tessaron::app {
namespace {

// One tab button of `size`, its translated text centred; the id is the message id, not the text.
void tab_button(Tab& tab, Tab value, const std::string& text, const char* id, ImVec2 size) {
    const std::string label = text + "###" + id;
    if (ImGui::Selectable(label.c_str(), tab == value, ImGuiSelectableFlags_None, size)) {
        tab = value;
    }
    note_item(id);
}

}  // namespace

void show_tab_bar(Tab& tab, const shell::Localizer& localizer) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 size((ImGui::GetContentRegionAvail().x - style.ItemSpacing.x) * 0.5f,
                      ImGui::GetFrameHeight());
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    tab_button(tab, Tab::Receive, localizer.text("tab-receive"), "tab-receive", size);
    ImGui::SameLine();
    tab_button(tab, Tab::Transmit, localizer.text("tab-transmit"), "tab-transmit", size);
    ImGui::PopStyleVar();
}

}  // namespace tessaron::app
