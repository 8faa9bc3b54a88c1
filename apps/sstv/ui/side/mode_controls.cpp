/*
 * Draws the mode drop-down and the row of DSP switch buttons, and reports choices without changing
 * settings. show_mode_combo works on a copy of the tab's mode, lets show_mode_items overwrite it
 * and turns a difference into one action. show_dsp_toggles draws its buttons through toggle_button
 * and hands the clicked switch back in its last parameter.
 */
#include "ui/side/mode_controls.hpp"

#include "app/app.hpp"
#include "app/mode_choice.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/side_widgets.hpp"

#include <imgui.h>

#include <cfloat>
#include <string>
#include <vector>

namespace tessaron::app {
namespace {

std::string mode_name(sstv::SstvMode mode) {
    return std::string(sstv::mode_spec(mode).name);
}

// A framed button of `size`, selected while `on`, noted under `id`; true when clicked.
bool toggle_button(const std::string& text, const char* id, bool on, ImVec2 size) {
    // ImGui takes the widget's identity from the part after ###, so a change of the translated
    // text leaves it the same button.
    const std::string label = text + "###" + id;
    const bool clicked = selectable_button(label.c_str(), on, size);
    note_item(id);
    return clicked;
}

}  // namespace

void show_mode_items(std::span<const sstv::SstvMode> modes, sstv::SstvMode& current) {
    for (const sstv::SstvMode mode : modes) {
        const std::string name = mode_name(mode);
        // Selectable stands first in the condition because the call also draws the row, and it
        // must run for the current mode too.
        if (ImGui::Selectable(name.c_str(), mode == current) && mode != current) {
            current = mode;
        }
        note_item("mode-" + name);
    }
}

void show_mode_combo(const App& app, Tab tab, AppActions& actions) {
    const bool transmit = tab == Tab::Transmit;
    const std::vector<sstv::SstvMode>& modes = transmit ? app.tx_modes : app.rx_modes;
    sstv::SstvMode current = transmit ? app.settings.tx_mode : app.settings.rx_mode;
    const sstv::SstvMode before = current;
    // Opened whether or not the mode is locked, so the EndDisabled below must run on each path
    // too.
    ImGui::BeginDisabled(transmit && transmit_mode_locked(app));
    // A tiny negative width makes the combo reach to the right edge of the region.
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##mode", mode_name(current).c_str())) {
        show_mode_items(modes, current);
        ImGui::EndCombo();
    }
    note_item("mode-combo");
    ImGui::EndDisabled();
    if (current != before) {
        actions.push_back(transmit ? AppAction{SetTxMode{current}} : AppAction{SetRxMode{current}});
    }
}

void show_dsp_toggles(const shell::Localizer& localizer, bool afc, bool lms, bool slant,
                      std::optional<DspSwitch>& clicked) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Two gaps separate three buttons: 316 available with a spacing of 8 leaves 300, so 100 each.
    const ImVec2 size((ImGui::GetContentRegionAvail().x - 2.0f * style.ItemSpacing.x) / 3.0f,
                      ImGui::GetFrameHeight());
    struct Toggle {
        const char* id;
        bool on;
        DspSwitch which;
    };
    const Toggle toggles[] = {{"dsp-afc", afc, DspSwitch::Afc},
                              {"dsp-lms", lms, DspSwitch::Lms},
                              {"dsp-slant", slant, DspSwitch::Slant}};
    for (const Toggle& toggle : toggles) {
        // Afc starts the row and the others join it, so Afc has to stay first in the table.
        if (toggle.which != DspSwitch::Afc) {
            ImGui::SameLine();
        }
        if (toggle_button(localizer.text(toggle.id), toggle.id, toggle.on, size)) {
            // Written only on a click; otherwise the caller's value stays as it was.
            clicked = toggle.which;
        }
    }
}

}  // namespace tessaron::app
