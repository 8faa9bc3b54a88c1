/*
 * Draws one label and field row, and reports when the field is left rather than when its text
 * changes.
 */
#include "ui/dialogs/labelled_field.hpp"

#include <imgui.h>

#include "ui/dialogs/dialog_text_field.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/row_label.hpp"

namespace tessaron::app {

bool show_labelled_field(const char* id, std::string_view label, const std::string& hint, std::string& text,
                         float width, float zoom) {
    show_row_label(ImGui::GetFrameHeight(), label, zoom);
    ImGui::SetNextItemWidth(width);
    // The result is dropped because the typed text is already in `text`.
    dialog_text_field(id, hint.c_str(), text);
    note_item(id);
    return ImGui::IsItemDeactivated();
}

}  // namespace tessaron::app
