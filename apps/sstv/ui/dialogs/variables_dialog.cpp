/*
 * Draws an editable list of name and value rows and turns the frame's changes into actions.
 * Drawing edits the caller's copy of the rows in place, but a deletion is only noted in the flags.
 * The finishing function carries it out, queues the changed rows, and then queues the applying or
 * the close that relies on them.
 */
#include "ui/dialogs/variables_dialog.hpp"

#include <imgui.h>

#include "sstv_template/renderer/variable_name.hpp"
#include "ui/dialogs/dialog_text_field.hpp"
#include "ui/dialogs/editing_dialog_end.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/tooltip.hpp"
#include "ui/widgets/weak_text.hpp"
#include "ui/window/window_style.hpp"

namespace tessaron::app {
namespace {

constexpr float VARIABLES_MIN_WIDTH = 420.0f;
constexpr float NAME_SHARE = 0.4f;

}  // namespace

VariablesDialogTexts VariablesDialogTexts::from(const shell::Localizer& localizer) {
    return VariablesDialogTexts{localizer.text("custom-title"), localizer.text("custom-invalid"),
                                localizer.text("custom-add"), localizer.text("custom-note"),
                                localizer.text("station-close")};
}

void show_variable_row(const VariablesDialogTexts& texts, std::size_t index,
                       std::pair<std::string, std::string>& row, float name_width, float value_width,
                       VariablesDialogFlags& flags) {
    auto& [name, value] = row;
    // Keeps the rows apart, as each one uses the same `##name`, `##value` and `##delete` ids.
    ImGui::PushID(static_cast<int>(index));
    // Taken once before the field is drawn: typing may change the validity within this frame, and
    // the colour push and pop must still match.
    const bool valid = tmpl::is_valid_variable_name(name);
    if (!valid) {
        ImGui::PushStyleColor(ImGuiCol_Text, INVALID_ENTRY_TEXT);
    }
    ImGui::SetNextItemWidth(name_width);
    dialog_text_field("##name", "", name);
    // A name counts as edited once its field is left, whereas a value below counts at each change.
    flags.edited |= ImGui::IsItemDeactivated();
    note_item("variable-name-" + std::to_string(index));
    if (!valid) {
        ImGui::PopStyleColor();
        show_tooltip_on_hover(texts.invalid);
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(value_width);
    flags.edited |= dialog_text_field("##value", "", value);
    note_item("variable-value-" + std::to_string(index));
    ImGui::SameLine();
    const float control = ImGui::GetFrameHeight();
    if (ImGui::Button("\u00d7##delete", ImVec2(control, control))) {
        // Only recorded, because the caller is still looping over the rows.
        flags.delete_request = index;
    }
    note_item("variable-delete-" + std::to_string(index));
    ImGui::PopID();
}

void show_variables_dialog(const VariablesDialogTexts& texts, VariableRows& rows, VariablesDialogFlags& flags,
                           const WindowContext& window) {
    const float zoom = window.zoom_factor();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::Dummy(ImVec2(VARIABLES_MIN_WIDTH * zoom, 0.0f));
    ImGui::TextUnformatted(texts.title.data(), texts.title.data() + texts.title.size());
    ImGui::Dummy(ImVec2(0.0f, 8.0f * zoom));
    // Room for both fields after the square delete button and two gaps: 420 available, a button of
    // 20 and gaps of 8 leave 384, split into 153.6 and 230.4.
    const float columns =
        ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() - 2.0f * style.ItemSpacing.x;
    const float name_width = NAME_SHARE * columns;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        show_variable_row(texts, index, rows[index], name_width, columns - name_width, flags);
    }
    ImGui::Dummy(ImVec2(0.0f, 4.0f * zoom));
    if (ImGui::Button((texts.add + "###custom-add").c_str())) {
        // The loop above has already run, so the empty row is first drawn in a later frame.
        // `edited` stays unset, as a row without a name adds no variable.
        rows.emplace_back();
    }
    note_item("custom-add");
    ImGui::Dummy(ImVec2(0.0f, 4.0f * zoom));
    show_weak_text(texts.note, window.text_fonts());
    ImGui::Dummy(ImVec2(0.0f, 16.0f * zoom));
    flags.close_pressed |= ImGui::Button((texts.close + "###variables-close").c_str());
    note_item("variables-close");
}

bool finish_variables_dialog(const VariableRows& shown, VariableRows rows, VariablesDialogFlags& flags,
                             bool close_requested, AppActions& actions) {
    // Deleting index 0 of "rig" and "ant" leaves "ant" and sets `edited`, so the shorter list is
    // applied at once, not only on closing.
    if (flags.delete_request && *flags.delete_request < rows.size()) {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*flags.delete_request));
        flags.edited = true;
    }
    // Queued ahead of the apply or close, which need the new rows in place.
    if (rows != shown) {
        actions.emplace_back(EditVariableRows{std::move(rows)});
    }
    return end_editing_dialog(flags.close_pressed, flags.edited, close_requested, ApplyVariableRows{},
                              CloseVariablesDialog{}, actions);
}

}  // namespace tessaron::app
