/*
 * Draws rig control from the App's last known rig state and reading, and queues what was pressed
 * as actions. The rules in radio_controls and step_target decide what is enabled; the code here
 * only lays it out. Helpers return presses or choices instead of queuing them, so
 * show_radio_section alone decides the order of the actions: connection first, then band, then
 * step. The reading shown is the one held by the App, so a press changes nothing on screen until
 * the App does.
 */
#include "ui/side/radio_section.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/radio_rules.hpp"
#include "app/rig_state_message.hpp"
#include "ui/widgets/icon_button.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/side_widgets.hpp"
#include "ui/widgets/text_selectable.hpp"
#include "ui/widgets/weak_text.hpp"

namespace tessaron::app {
namespace {

// In points at zoom 1; multiplied by the window's zoom where it is used.
constexpr float BLOCK_SPACE = 4.0f;
constexpr float STEP_BUTTON_WIDTH = 1.6f;  // × the control height

struct Presses {
    bool connect = false;
    bool reconnect = false;
};

// Two buttons of equal width share the row. The first shows the action its press would cause, so
// its label follows the setting, not the state the rig has reached.
Presses show_buttons(const App& app, bool reconnect_enabled) {
    const shell::Localizer& texts = app.localizer;
    const ImVec2 size((ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f,
                      ImGui::GetFrameHeight());
    Presses presses;
    // The label switches between connect and disconnect, but the id comes from "###rig-connect"
    // alone, so it remains the same button across the change.
    const std::string connect =
        texts.text(app.settings.rig.enabled ? "action-rig-disconnect" : "action-rig-connect") +
        "###rig-connect";
    // A framed button, drawn in the on look while rig control is on.
    presses.connect = selectable_button(connect.c_str(), app.settings.rig.enabled, size);
    note_item("radio-connect");
    ImGui::SameLine();
    ImGui::BeginDisabled(!reconnect_enabled);
    presses.reconnect = ImGui::Button((texts.text("action-rig-retry") + "###rig-retry").c_str(), size);
    note_item("radio-reconnect");
    ImGui::EndDisabled();
    return presses;
}

// The band drop-down; the chosen band's index, the current one included.
std::optional<std::size_t> show_band_choice(const App& app) {
    const std::optional<RigReading>& reading = app.rig_reading;
    // The unknown text covers two cases: no reading at all, and a reading whose frequency comes
    // without a band.
    const std::string face =
        reading && reading->band ? *reading->band : app.localizer.text("radio-band-unknown");
    std::optional<std::size_t> chosen;
    if (begin_text_combo("##band", face, ImGui::GetContentRegionAvail().x)) {
        for (std::size_t index = 0; index < app.band_plan->size(); ++index) {
            const Band& band = (*app.band_plan)[index];
            // The index keeps the rows' ids apart even if two bands had the same name.
            ImGui::PushID(static_cast<int>(index));
            // Without a reading or a band no row is marked, as an empty optional never equals a
            // name.
            if (text_selectable(band.name, reading && reading->band == band.name)) {
                chosen = index;
            }
            note_item("radio-band-" + std::to_string(index));
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    note_item("radio-band");
    return chosen;
}

// The step button of `direction` (-1 or +1); true on a press. The minus sign is drawn, the plus
// is the font's.
bool step_button(std::int64_t direction, bool enabled, ImVec2 size) {
    // ImGui's disabled blocks nest: when the caller has already disabled the row, passing false
    // here does not enable the button again.
    ImGui::BeginDisabled(!enabled);
    const bool down = direction < 0;
    const bool pressed =
        down ? icon_button("##step-down", Icon::Minus, size) : ImGui::Button("+##step-up", size);
    note_item(down ? "radio-step-down" : "radio-step-up");
    ImGui::EndDisabled();
    return pressed;
}

// Two lines centred in a column of `size`: the mode and the frequency.
void show_reading(const App& app, ImVec2 size) {
    const shell::Localizer& texts = app.localizer;
    const std::optional<RigReading>& reading = app.rig_reading;
    const std::string mode = reading ? reading->mode : texts.text("rig-mode-unknown");
    const std::string frequency =
        reading ? texts.text_with_args("radio-frequency", {{"frequency", megahertz_text(reading->frequency)}})
                : texts.text("rig-frequency-unknown");
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // Half of the height left over goes above the text. The max keeps a column that is too low
    // from pushing the first line above its origin.
    float y = origin.y + std::max(size.y - (2.0f * line + spacing), 0.0f) * 0.5f;
    for (const std::string* text : {&mode, &frequency}) {
        // The false makes ImGui measure text after "##" too, matching TextUnformatted, which draws
        // it.
        const float width = ImGui::CalcTextSize(text->data(), text->data() + text->size(), false).x;
        ImGui::SetCursorScreenPos(ImVec2(origin.x + std::max(size.x - width, 0.0f) * 0.5f, y));
        ImGui::TextUnformatted(text->data(), text->data() + text->size());
        y += line + spacing;
    }
    // The lines were placed by hand, so the cursor goes back and one Dummy claims the whole
    // column. The SameLine that follows then continues beside the column and not beside the
    // frequency line.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(size);
}

// The step row; the direction pressed, if any.
std::optional<std::int64_t> show_step_row(const App& app, RigState state) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float control = ImGui::GetFrameHeight();
    const float height = std::ceil(2.0f * ImGui::GetTextLineHeight() + style.ItemSpacing.y);
    const ImVec2 button(STEP_BUTTON_WIDTH * control, height);
    // What two buttons and two gaps leave over: with 212 available, a spacing of 8 and a control
    // height of 20, each button is 32 wide and the column 212 - 16 - 64 = 132.
    const float column =
        std::max(ImGui::GetContentRegionAvail().x - 2.0f * style.ItemSpacing.x - 2.0f * button.x, 0.0f);
    std::optional<std::int64_t> direction;
    // Left to right: the minus button, then the reading drawn just before the plus button. The
    // step value doubles as the direction handed back.
    for (const std::int64_t step : {std::int64_t{-1}, std::int64_t{+1}}) {
        if (step > 0) {
            ImGui::SameLine();
            show_reading(app, ImVec2(column, height));
            ImGui::SameLine();
        }
        // A direction can be pressed only while step_target finds a frequency for it, so the
        // button goes dead at the band's edge.
        if (step_button(step, step_target(state, *app.band_plan, app.rig_reading, step).has_value(),
                        button)) {
            direction = step;
        }
    }
    return direction;
}

}  // namespace

void show_radio_section(const App& app, const WindowContext& window, AppActions& actions) {
    const float zoom = window.zoom_factor();
    const RadioControls controls = radio_controls(app.rig_state, *app.band_plan);
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));

    const Presses presses = show_buttons(app, controls.reconnect);
    show_weak_text(app.localizer.text(rig_state_message(app.rig_state)), window.text_fonts());
    note_item("radio-state");
    if (presses.connect) {
        actions.emplace_back(ToggleRigControl{});
    }
    if (presses.reconnect) {
        actions.emplace_back(ReconnectRig{});
    }

    ImGui::Dummy(ImVec2(0.0f, BLOCK_SPACE * zoom));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, BLOCK_SPACE * zoom));

    // Band and step row are disabled as a whole when the rules allow no tuning; the connect
    // buttons above stay outside this block so that they remain usable.
    ImGui::BeginDisabled(!controls.tuning);
    const std::optional<std::size_t> band = show_band_choice(app);
    ImGui::Dummy(ImVec2(0.0f, BLOCK_SPACE * zoom));
    const std::optional<std::int64_t> direction = show_step_row(app, app.rig_state);
    ImGui::EndDisabled();

    if (band) {
        // Carries the index in the App's band plan, not the name, so it has meaning only for that
        // same plan.
        actions.emplace_back(ChooseBand{*band});
    }
    if (direction) {
        actions.emplace_back(StepFrequency{*direction});
    }
}

}  // namespace tessaron::app
