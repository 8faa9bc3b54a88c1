// Small pieces the side panel is built of: section headings, group frames and buttons that show
// a selected look. UI thread, inside a frame.
#pragma once

#include <imgui.h>

#include <functional>
#include <string_view>

namespace tessaron::app {

inline constexpr float GROUP_FRAME_MARGIN = 6.0f;

// `text` in `font` (the 11-point heading face; null for the current one) and the weak text colour.
void show_section_heading(std::string_view text, ImFont* font);

// Runs `body` inside a frame spanning the available width, with an inner margin of 6 points on
// every side and the style's border colour, at least `min_height` points high inside; `id`
// tells frames apart. At `zoom`.
void show_group_frame(const char* id, float zoom, float min_height, const std::function<void()>& body);

// A button of `size` in the on look while `selected`; true when pressed.
bool selectable_button(const char* label, bool selected, ImVec2 size);

}  // namespace tessaron::app
