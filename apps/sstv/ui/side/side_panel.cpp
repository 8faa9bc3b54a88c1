/*
 * Stacks the tab row, the first block, the radio block and the QSO block from top to bottom, all
 * drawing from one const App and adding to one action list. The chosen tab decides what the first
 * block holds: level bar and transmit controls, or receive indicator and DSP switches. Level and
 * receive state share one bar helper, which registers an invisible button and paints over it, so
 * callers can ask ImGui about hovering and pressing right afterwards. Sizes are kept in points and
 * multiplied by the window's zoom.
 */
#include "ui/side/side_panel.hpp"

#include "app/app.hpp"
#include "app/transmission.hpp"
#include "ui/side/level_bar.hpp"
#include "ui/side/mode_controls.hpp"
#include "ui/side/qso_section.hpp"
#include "ui/side/radio_section.hpp"
#include "ui/side/transmit_buttons.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/side_widgets.hpp"
#include "ui/widgets/tab_bar.hpp"
#include "ui/window/window_context.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tessaron::app {
namespace {

constexpr float PANEL_TOP_SPACE = 4.0f;
constexpr float SECTION_SPACE = 16.0f;
constexpr float BLOCK_SPACE = 12.0f;
constexpr float FIRST_BLOCK_HEIGHT = 160.0f;
constexpr float BAR_MIN_WIDTH = 96.0f;
constexpr ImU32 LEVEL_SENDING = IM_COL32(200, 60, 60, 255);
constexpr ImU32 LEVEL_IDLE = IM_COL32(255, 255, 255, 255);
constexpr ImU32 RECEIVING = IM_COL32(80, 200, 120, 255);
constexpr ImU32 NOT_RECEIVING = IM_COL32(64, 64, 70, 255);

// ImGui adds its own item spacing around the Dummy, so the visible gap is larger than `points`.
void space(float points, float zoom) {
    ImGui::Dummy(ImVec2(0.0f, points * zoom));
}

// A bar over the available width at the control height, filled to `fraction` in `fill`, that
// senses clicks and drags as `id`.
void bar(const char* id, float fraction, ImU32 fill, float zoom) {
    // The lower limit keeps the bar usable, and its size above zero, when hardly any width is
    // left.
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, BAR_MIN_WIDTH * zoom),
                      ImGui::GetFrameHeight());
    ImGui::InvisibleButton(id, size);
    // The rectangle is that of the last item, so it must be read before anything else is
    // submitted.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const float rounding = ImGui::GetStyle().FrameRounding;
    list.AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), rounding);
    if (fraction > 0.0f) {
        list.AddRectFilled(min, ImVec2(min.x + (max.x - min.x) * fraction, max.y), fill, rounding);
    }
}

void show_level_bar(const App& app, float zoom, AppActions& actions) {
    const bool sending = transmission_under_way(app.output.transmit_status.phase);
    // Only the drawn fill is limited to 0..1 here; the stored volume is left alone.
    bar("##level", std::clamp(app.settings.volume, 0.0f, 1.0f), sending ? LEVEL_SENDING : LEVEL_IDLE, zoom);
    note_item("level-bar");
    float volume = app.settings.volume;
    // Active lasts from the press until the release, even with the pointer off the bar, so a drag
    // continues outside it. An action is queued in each frame of the hold.
    if (ImGui::IsItemActive()) {
        const ImVec2 min = ImGui::GetItemRectMin();
        volume = level_at_pointer(ImGui::GetIO().MousePos.x, min.x, ImGui::GetItemRectSize().x);
        actions.emplace_back(SetVolume{volume});
    }
    if (ImGui::IsItemHovered()) {
        const auto arguments = level_arguments(volume);
        // The tooltip uses the local `volume`, so during a drag it already shows the new level,
        // which the App gets only when the actions are applied. The text goes through "%s" because
        // a percent sign in it would otherwise be read as a format.
        ImGui::SetTooltip("%s", app.localizer.text_with_args("tx-volume", arguments).c_str());
    }
}

void show_receive_indicator(const App& app, float zoom, AppActions& actions) {
    const rx::ReceiveStateTag state = app.audio_state.snapshot.state.tag;
    const bool receiving = state == rx::ReceiveStateTag::Acquiring || state == rx::ReceiveStateTag::Receiving;
    // Always filled completely: the colour carries the state, not the length.
    bar("##rx-state", 1.0f, receiving ? RECEIVING : NOT_RECEIVING, zoom);
    // Enter on the focused bar does the same as a left click, so the reset can be reached from the
    // keyboard.
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left) ||
                         (ImGui::IsItemFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)));
    note_item("rx-state");
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", app.localizer.text("rx-reset-hint").c_str());
    }
    if (clicked) {
        actions.emplace_back(ResetReception{});
    }
}

}  // namespace

void show_tx_level_section(const App& app, Tab tab, const WindowContext& window, AppActions& actions) {
    const float zoom = window.zoom_factor();
    ImFont* heading = window.text_fonts().heading;
    const bool transmit = tab == Tab::Transmit;
    show_section_heading(app.localizer.text(transmit ? "section-tx-level" : "section-rx-state"), heading);
    if (transmit) {
        show_level_bar(app, zoom, actions);
    } else {
        show_receive_indicator(app, zoom, actions);
    }
    space(BLOCK_SPACE, zoom);
    show_section_heading(app.localizer.text("section-mode"), heading);
    ImGui::BeginDisabled(transmit);
    const std::string auto_vis_label = app.localizer.text("label-auto-vis") + "###label-auto-vis";
    // The checkbox writes through its pointer, so it gets a copy; the App changes only through the
    // action.
    bool auto_vis = app.settings.auto_vis;
    if (ImGui::Checkbox(auto_vis_label.c_str(), &auto_vis)) {
        actions.emplace_back(SetAutoVis{auto_vis});
    }
    ImGui::EndDisabled();
    note_item("label-auto-vis");
    show_mode_combo(app, tab, actions);
    space(BLOCK_SPACE, zoom);
    if (transmit) {
        // Without a heading font the current text height stands in, since the pointer may be null.
        const float heading_row = heading != nullptr ? heading->FontSize : ImGui::GetTextLineHeight();
        // The height passed is that of a heading, a gap and one control row, which is what the
        // receive tab puts in this place. For example, 18 + 4 + 22.5 = 44.5 is rounded up to 45.
        show_transmit_controls(
            app, std::ceil(heading_row + ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeight()), actions);
        return;
    }
    show_section_heading(app.localizer.text("section-dsp"), heading);
    std::optional<DspSwitch> clicked;
    show_dsp_toggles(app.localizer, app.settings.afc, app.settings.lms, app.settings.slant, clicked);
    if (clicked) {
        actions.emplace_back(ToggleDspSwitch{*clicked});
    }
}

void show_side_panel(const App& app, const WindowContext& window, AppActions& actions) {
    const float zoom = window.zoom_factor();
    ImFont* heading = window.text_fonts().heading;
    space(PANEL_TOP_SPACE, zoom);
    // The rest of the panel already shows a tab chosen in this frame.
    Tab tab = app.tab;
    // Changes the local `tab` on a click. The first block below is drawn from that value, while
    // `app.tab` keeps the old one until the action is applied.
    show_tab_bar(tab, app.localizer);
    if (tab != app.tab) {
        actions.emplace_back(SelectTab{tab});
    }
    show_group_frame("##first-block", zoom, FIRST_BLOCK_HEIGHT * zoom,
                     [&] { show_tx_level_section(app, tab, window, actions); });
    space(SECTION_SPACE, zoom);
    show_section_heading(app.localizer.text("section-radio"), heading);
    show_group_frame("##radio-block", zoom, 0.0f, [&] { show_radio_section(app, window, actions); });
    space(SECTION_SPACE, zoom);
    show_section_heading(app.localizer.text("section-qso"), heading);
    show_group_frame("##qso-block", zoom, 0.0f, [&] { show_qso_section(app, window, actions); });
}

}  // namespace tessaron::app
