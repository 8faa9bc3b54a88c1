/*
 * Draws the station fields and turns what happened to them into actions. The body edits the
 * caller's strings and gathers flags; the finishing function then queues either a tidying or a
 * close, so it must see the flags of the same frame's drawing.
 */
#include "ui/dialogs/station_dialog.hpp"

#include <imgui.h>

#include "ui/dialogs/editing_dialog_end.hpp"
#include "ui/dialogs/labelled_field.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/row_label.hpp"
#include "ui/widgets/weak_text.hpp"

namespace tessaron::app {
namespace {

constexpr float STATION_MIN_WIDTH = 360.0f;

}  // namespace

StationDialogTexts StationDialogTexts::from(const shell::Localizer& localizer) {
    // Filled by position, so this order must match the members of the struct.
    return StationDialogTexts{localizer.text("station-title"), localizer.text("station-callsign"),
                              localizer.text("station-qth"),   localizer.text("station-grid"),
                              localizer.text("hint-callsign"), localizer.text("station-callsign-required"),
                              localizer.text("station-close")};
}

void show_station_dialog(const StationDialogTexts& texts, std::string& callsign, std::string& qth,
                         std::string& grid, StationDialogFlags& flags, const WindowContext& window) {
    const float zoom = window.zoom_factor();
    ImGui::Dummy(ImVec2(STATION_MIN_WIDTH * zoom, 0.0f));
    ImGui::TextUnformatted(texts.title.data(), texts.title.data() + texts.title.size());
    ImGui::Dummy(ImVec2(0.0f, 8.0f * zoom));
    // What the label cell and one gap leave for the field: with 360 available, a cell of 72 and a
    // gap of 8, it is 280.
    const float width =
        ImGui::GetContentRegionAvail().x - ROW_LABEL_WIDTH * zoom - ImGui::GetStyle().ItemSpacing.x;
    const std::string no_hint;
    // The calls also draw the fields, and `|=` runs them whatever the flag holds; `||` would skip
    // the remaining fields once one was left.
    flags.edited |=
        show_labelled_field("##station-callsign", texts.callsign, texts.hint, callsign, width, zoom);
    flags.edited |= show_labelled_field("##station-qth", texts.qth, no_hint, qth, width, zoom);
    flags.edited |= show_labelled_field("##station-grid", texts.grid, no_hint, grid, width, zoom);
    ImGui::Dummy(ImVec2(0.0f, 4.0f * zoom));
    show_weak_text(texts.note, window.text_fonts());
    ImGui::Dummy(ImVec2(0.0f, 16.0f * zoom));
    flags.close_pressed |= ImGui::Button((texts.close + "###station-close").c_str());
    note_item("station-close");
}

bool finish_station_dialog(const StationDialogFlags& flags, bool close_requested, AppActions& actions) {
    // With both flags set, only `CloseStationDialog` is queued.
    return end_editing_dialog(flags.close_pressed, flags.edited, close_requested, TidyStationFields{},
                              CloseStationDialog{}, actions);
}

}  // namespace tessaron::app
