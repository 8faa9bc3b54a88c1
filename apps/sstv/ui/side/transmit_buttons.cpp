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
    ImGui::PushStyleColor(ImGuiCol_Button, TRANSMIT_FILL);
    const bool transmit_pressed =
        show_button(transmit_button(app), "action-transmit", ImVec2(width - tone_width, row_height));
    ImGui::PopStyleColor();
    ImGui::SameLine();
    const bool tone_pressed = show_button(tone_button(app), "action-tone", ImVec2(tone_width, row_height));
    if (transmit_pressed) {
        actions.emplace_back(PressTransmit{});
    } else if (tone_pressed) {
        actions.emplace_back(PressTone{});
    }
}

}  // namespace tessaron::app
