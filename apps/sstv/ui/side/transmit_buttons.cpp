#include "ui/side/transmit_buttons.hpp"

#include "app/app.hpp"
#include "app/transmit_controls.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/side_widgets.hpp"
#include "ui/window/window_style.hpp"

#include <imgui.h>

#include <algorithm>
#include <string_view>

namespace tessaron::app {
namespace {

constexpr std::string_view TONE_CAPTION = "1750";
constexpr float REFUSAL_LINES = 2.0f;

std::string tone_hover(const App& app) {
    return app.localizer.text_with_args("action-tone", {{"frequency", std::string(TONE_CAPTION)}});
}

// Draws `button` as `id` of `size`; true when pressed. A disabled button still shows its hover text.
bool show_button(const TransmitButton& button, const char* id, ImVec2 size) {
    const std::string label = button.caption + "###" + id;
    ImGui::BeginDisabled(!button.enabled);
    const bool pressed = selectable_button(label.c_str(), button.selected, size);
    ImGui::EndDisabled();
    note_item(id);
    if (button.hover && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", button.hover->c_str());
    }
    return pressed;
}

// Under the row, the reason a refused TX gives, wrapped. Two lines stay reserved with or without
// one, so that the sections below keep their place while reasons come and go.
void show_refusal(const TransmitButton& transmit) {
    const float top = ImGui::GetCursorPosY();
    if (!transmit.enabled && transmit.hover) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(transmit.hover->c_str());
        ImGui::PopTextWrapPos();
        note_item("transmit-reason");
    }
    const float reserved = REFUSAL_LINES * ImGui::GetTextLineHeightWithSpacing();
    const float used = ImGui::GetCursorPosY() - top;
    if (used < reserved) {
        ImGui::Dummy(ImVec2(0.0f, std::max(reserved - used - ImGui::GetStyle().ItemSpacing.y, 0.0f)));
    }
}

}  // namespace

TransmitButton transmit_button(const App& app) {
    if (picture_being_sent(app)) {
        return {app.localizer.text("action-stop-transmit"), true, false, std::nullopt};
    }
    std::optional<std::string> reason = transmit_blocker(transmit_view(app), app.localizer);
    const bool enabled = !reason;
    return {app.localizer.text("action-transmit"), enabled, false, std::move(reason)};
}

TransmitButton tone_button(const App& app) {
    if (tone_running(app)) {
        return {std::string(TONE_CAPTION), true, true, tone_hover(app)};
    }
    if (std::optional<std::string> reason = tone_blocker(app)) {
        return {std::string(TONE_CAPTION), false, false, std::move(reason)};
    }
    return {std::string(TONE_CAPTION), true, false, tone_hover(app)};
}

void show_transmit_controls(const App& app, float row_height, AppActions& actions) {
    const float width = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x;
    const float tone_width = std::max(0.25f * width, 0.0f);
    const TransmitButton transmit = transmit_button(app);
    ImGui::PushStyleColor(ImGuiCol_Button, TRANSMIT_FILL);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, TRANSMIT_FILL_HOVERED);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, TRANSMIT_FILL_PRESSED);
    const bool transmit_pressed =
        show_button(transmit, "action-transmit", ImVec2(width - tone_width, row_height));
    ImGui::PopStyleColor(3);
    ImGui::SameLine();
    const bool tone_pressed = show_button(tone_button(app), "action-tone", ImVec2(tone_width, row_height));
    show_refusal(transmit);
    if (transmit_pressed) {
        actions.emplace_back(PressTransmit{});
    } else if (tone_pressed) {
        actions.emplace_back(PressTone{});
    }
}

}  // namespace tessaron::app
