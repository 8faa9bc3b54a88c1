// The window's subdued 11-point text, used for section headings, the rig state, notes and the
// stock pictures' sizes. Drawn unformatted: it may hold the user's own words.
#pragma once

#include <imgui.h>

#include <string_view>

#include "ui/window/window_context.hpp"

namespace tessaron::app {

// Draws `text` in the heading font (the current font until the atlas is built) and the kit's
// disabled-text colour. UI thread, inside a frame.
void show_weak_text(std::string_view text, const UiTextFonts& fonts);

// The same text's size, for placing it.
ImVec2 weak_text_size(std::string_view text, const UiTextFonts& fonts);

}  // namespace tessaron::app
