/*
 * Draws the contact's call sign, the two reports and the serial number as ImGui text fields bound
 * to a const App, so nothing here writes to it. Each field edits a copy made for the frame and
 * queues an EditQsoText when ImGui reports a change. The fields share one `focus_lost` flag, which
 * queues a single TidyQsoTexts after any edits of the same frame. The number field and its two
 * buttons are disabled together outside contest mode.
 */
#include "ui/side/qso_section.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/qso_rules.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/row_label.hpp"

namespace tessaron::app {
namespace {

// The field keeps its own copy of the text while it is active, so the call sign is upper-cased
// in that copy as it is typed; the App's text follows from it. The cursor keeps its place.
int upper_case_while_typing(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) {
        return 0;
    }
    const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    // Text without lower case is left alone, which also leaves the cursor and any selection as
    // they are.
    if (!has_lower_case(text)) {
        return 0;
    }
    const std::string upper = upper_cased(text);
    // CursorPos counts bytes, so the new position is the length of the upper-cased prefix: in
    // "ja1abc" with the cursor at 3, "JA1" gives 3 again. It is taken before the buffer changes,
    // because `text` only views that buffer.
    const auto cursor =
        static_cast<int>(upper_cased(text.substr(0, static_cast<std::size_t>(data->CursorPos))).size());
    // Deleting and inserting through the data object keeps BufTextLen right and tells ImGui the
    // buffer changed. Both calls move the cursor, to the end of the text here, so it is set back
    // afterwards.
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, upper.data(), upper.data() + upper.size());
    data->CursorPos = cursor;
    data->SelectionStart = cursor;
    data->SelectionEnd = cursor;
    return 0;
}

// One single-line field of `width` showing the App's `text`; an edit is handed back as `field`'s
// new text, and `focus_lost` is set when it lost focus.
void field(const char* id, const char* key, QsoField which, const std::string& text, float width,
           bool& focus_lost, AppActions& actions, const char* hint = "", ImGuiInputTextFlags flags = 0,
           ImGuiInputTextCallback callback = nullptr) {
    std::string typed = text;
    ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::InputTextWithHint(id, hint, &typed, flags, callback);
    // Asks about the last item, so it must directly follow the input. The |= keeps an earlier
    // field's loss of focus when later fields report none.
    focus_lost |= ImGui::IsItemDeactivated();
    note_item(key);
    if (changed) {
        actions.emplace_back(EditQsoText{which, std::move(typed)});
    }
}

// The label cell of a row, `control` high.
void row_label(const App& app, const char* message, float control, float zoom) {
    show_row_label(control, app.localizer.text(message), zoom);
}

}  // namespace

void show_qso_section(const App& app, const WindowContext& window, AppActions& actions) {
    const float zoom = window.zoom_factor();
    const float available = ImGui::GetContentRegionAvail().x;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float control = ImGui::GetFrameHeight();
    const float width = available - ROW_LABEL_WIDTH * zoom - spacing;
    // Two halves and the gap between them fill one full field: with a width of 140 and a spacing
    // of 8, 66 + 8 + 66.
    const float half = (width - spacing) * 0.5f;
    ImGui::Dummy(ImVec2(available, 0.0f));

    bool focus_lost = false;
    row_label(app, "qso-call", control, zoom);
    const std::string hint = app.localizer.text("hint-callsign");
    field("##qso-call", "qso-call", QsoField::ContactCallsign, app.contact_callsign, width, focus_lost,
          actions, hint.c_str(), ImGuiInputTextFlags_CallbackEdit, upper_case_while_typing);

    row_label(app, "qso-rsv-received", control, zoom);
    field("##qso-received", "qso-received", QsoField::ReportReceived, app.report_received, width, focus_lost,
          actions);

    row_label(app, "qso-rsv-nr", control, zoom);
    field("##qso-sent", "qso-sent", QsoField::ReportSent, app.report_sent, half, focus_lost, actions);
    ImGui::SameLine();
    ImGui::BeginDisabled(!app.settings.contest);
    field("##qso-number", "qso-number", QsoField::Number, app.settings.qso_number, half, focus_lost, actions);
    ImGui::EndDisabled();

    qso_number_buttons(app, actions);

    if (focus_lost) {
        actions.emplace_back(TidyQsoTexts{});
    }
}

void qso_number_buttons(const App& app, AppActions& actions) {
    const ImVec2 size((ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f,
                      ImGui::GetFrameHeight());
    ImGui::BeginDisabled(!app.settings.contest);
    // ImGui takes the id from "###" onwards, so a translated label can change without the button
    // becoming another item.
    const bool increment =
        ImGui::Button((app.localizer.text("qso-nr-increment") + "###qso-increment").c_str(), size);
    note_item("qso-increment");
    ImGui::SameLine();
    const bool reset = ImGui::Button((app.localizer.text("qso-nr-reset") + "###qso-reset").c_str(), size);
    note_item("qso-reset");
    ImGui::EndDisabled();
    if (increment) {
        actions.emplace_back(IncrementQsoNumber{});
    }
    if (reset) {
        actions.emplace_back(ResetQsoNumber{});
    }
}

}  // namespace tessaron::app
