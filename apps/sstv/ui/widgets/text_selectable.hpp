// Selectable rows and drop-down faces whose text is data (band names, file names): the text is
// drawn as written, so "a##b" and "100%" show whole, and the widget's id comes from the caller's
// PushID, never from the text.
#pragma once

#include <imgui.h>

#include <string_view>

namespace tessaron::app {

// A selectable of `size` (0 takes the available width or the line height) drawn with `text` at
// its left, vertically centred. True on a primary click or keyboard activation. UI thread.
bool text_selectable(std::string_view text, bool selected, ImGuiSelectableFlags flags = 0,
                     ImVec2 size = ImVec2(0.0f, 0.0f));

// Opens a drop-down `width` wide under the caller's id `id`, its closed face showing `face`
// unformatted; true while it is open, and then the caller ends it with ImGui::EndCombo.
bool begin_text_combo(const char* id, std::string_view face, float width);

}  // namespace tessaron::app
