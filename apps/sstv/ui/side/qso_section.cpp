#include "ui/side/qso_section.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <string>
#include <string_view>

#include "app/app.hpp"
#include "ui/side/qso_rules.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/row_label.hpp"
#include "ui/widgets/trim_in_place.hpp"

namespace tessaron::app {
namespace {

// What the rows reported in this frame.
struct Edits {
    bool changed = false;
    bool focus_lost = false;
};

// The field keeps its own copy of the text while it is active, so the call sign is upper-cased
// in that copy as it is typed; the App's text follows from it. The cursor keeps its place.
int upper_case_while_typing(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) {
        return 0;
    }
    const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    if (!has_lower_case(text)) {
        return 0;
    }
    const std::string upper = upper_cased(text);
    const auto cursor =
        static_cast<int>(upper_cased(text.substr(0, static_cast<std::size_t>(data->CursorPos))).size());
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, upper.data(), upper.data() + upper.size());
    data->CursorPos = cursor;
    data->SelectionStart = cursor;
    data->SelectionEnd = cursor;
    return 0;
}

// One single-line field of `width` bound to `text`; adds to `edits`.
void field(const char* id, const char* key, std::string& text, float width, Edits& edits,
           const char* hint = "", ImGuiInputTextFlags flags = 0, ImGuiInputTextCallback callback = nullptr) {
    ImGui::SetNextItemWidth(width);
    edits.changed |= ImGui::InputTextWithHint(id, hint, &text, flags, callback);
    edits.focus_lost |= ImGui::IsItemDeactivated();
    note_item(key);
}

// The label cell of a row, `control` high.
void row_label(const App& app, const char* message, float control, float zoom) {
    show_row_label(control, app.localizer.text(message), zoom);
}

}  // namespace

void show_qso_section(App& app, const WindowContext& window) {
    const float zoom = window.zoom_factor();
    const float available = ImGui::GetContentRegionAvail().x;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float control = ImGui::GetFrameHeight();
    const float width = available - ROW_LABEL_WIDTH * zoom - spacing;
    const float half = (width - spacing) * 0.5f;
    ImGui::Dummy(ImVec2(available, 0.0f));

    Edits call;
    row_label(app, "qso-call", control, zoom);
    const std::string hint = app.localizer.text("hint-callsign");
    field("##qso-call", "qso-call", app.contact_callsign, width, call, hint.c_str(),
          ImGuiInputTextFlags_CallbackEdit, upper_case_while_typing);
    if (call.changed) {
        request_compose(app);
    }

    Edits received;
    row_label(app, "qso-rsv-received", control, zoom);
    field("##qso-received", "qso-received", app.report_received, width, received);
    if (received.changed) {
        request_compose(app);
    }

    Edits sent;
    row_label(app, "qso-rsv-nr", control, zoom);
    field("##qso-sent", "qso-sent", app.report_sent, half, sent);
    ImGui::SameLine();
    ImGui::BeginDisabled(!app.contest);
    field("##qso-number", "qso-number", app.qso_number, half, sent);
    ImGui::EndDisabled();
    if (sent.changed) {
        request_compose(app);
    }

    qso_number_buttons(app);

    if (call.focus_lost || received.focus_lost || sent.focus_lost) {
        bool trimmed = false;
        for (std::string* text :
             {&app.contact_callsign, &app.report_sent, &app.report_received, &app.qso_number}) {
            trimmed |= trim_in_place(*text);
        }
        if (trimmed) {
            request_compose(app);
        }
    }
}

void qso_number_buttons(App& app) {
    const ImVec2 size((ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f,
                      ImGui::GetFrameHeight());
    ImGui::BeginDisabled(!app.contest);
    const bool increment =
        ImGui::Button((app.localizer.text("qso-nr-increment") + "###qso-increment").c_str(), size);
    note_item("qso-increment");
    ImGui::SameLine();
    const bool reset = ImGui::Button((app.localizer.text("qso-nr-reset") + "###qso-reset").c_str(), size);
    note_item("qso-reset");
    ImGui::EndDisabled();
    if (increment) {
        if (auto next = incremented_qso_number(app.qso_number)) {
            app.qso_number = std::move(*next);
            request_compose(app);
        }
    }
    if (reset) {
        app.qso_number = "001";
        request_compose(app);
    }
}

}  // namespace tessaron::app
