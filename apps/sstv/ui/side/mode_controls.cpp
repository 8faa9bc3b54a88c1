#include "ui/side/mode_controls.hpp"

#include "app/app.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/side_widgets.hpp"
#include "view_model/preview_raster.hpp"
#include "view_model/test_pattern.hpp"
#include "worker/transmit/transmit_status.hpp"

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
    const std::string label = text + "###" + id;
    const bool clicked = selectable_button(label.c_str(), on, size);
    note_item(id);
    return clicked;
}

}  // namespace

void show_mode_items(std::span<const sstv::SstvMode> modes, sstv::SstvMode& current) {
    for (const sstv::SstvMode mode : modes) {
        const std::string name = mode_name(mode);
        if (ImGui::Selectable(name.c_str(), mode == current) && mode != current) {
            current = mode;
        }
        note_item("mode-" + name);
    }
}

bool transmit_mode_locked(const App& app) {
    return transmission_under_way(app.output.transmit_status.phase);
}

void show_mode_combo(App& app) {
    const bool transmit = app.tab == 1;
    const std::vector<sstv::SstvMode> modes = transmit ? app.tx_modes : app.rx_modes;
    sstv::SstvMode current = transmit ? app.tx_mode : app.rx_mode;
    const sstv::SstvMode before = current;
    ImGui::BeginDisabled(transmit && transmit_mode_locked(app));
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##mode", mode_name(current).c_str())) {
        show_mode_items(modes, current);
        ImGui::EndCombo();
    }
    note_item("mode-combo");
    ImGui::EndDisabled();
    if (current != before) {
        apply_mode_choice(app, current);
    }
}

void apply_mode_choice(App& app, sstv::SstvMode mode) {
    if (app.tab == 1) {
        if (mode == app.tx_mode || transmit_mode_locked(app)) {
            return;
        }
        app.tx_mode = mode;
        app.tx_preview = raster_pixel_buffer(test_pattern(mode));
        // "TX COMPLETE" spoke of the picture sent; the window now shows the next one.
        if (app.output.transmit_status.phase == TransmitPhase::Complete) {
            app.output.transmit_status.phase = TransmitPhase::Idle;
        }
        // Transmission stays blocked until a frame of the new mode has been composed.
        app.compose.frame.reset();
        request_compose(app);
        return;
    }
    if (mode == app.rx_mode) {
        return;
    }
    app.rx_mode = mode;
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    app.rx_preview = raster_pixel_buffer(sstv::RgbPicture::black(spec.width, spec.height));
}

void show_dsp_toggles(const shell::Localizer& localizer, bool afc, bool lms, bool slant,
                      std::optional<DspSwitch>& clicked) {
    const ImGuiStyle& style = ImGui::GetStyle();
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
        if (toggle.which != DspSwitch::Afc) {
            ImGui::SameLine();
        }
        if (toggle_button(localizer.text(toggle.id), toggle.id, toggle.on, size)) {
            clicked = toggle.which;
        }
    }
}

void apply_dsp_switch(App& app, DspSwitch which) {
    switch (which) {
        case DspSwitch::Afc:
            app.afc = !app.afc;
            return;
        case DspSwitch::Lms:
            app.lms = !app.lms;
            return;
        case DspSwitch::Slant:
            break;
    }
    app.slant = !app.slant;
    app.audio_state.receive.slant = app.slant;
    if (app.audio_state.receiver) {
        app.audio_state.receiver->set_slant(app.slant);
    }
}

}  // namespace tessaron::app
