// The tooltip of the control drawn last, its text shown as written.
#pragma once

#include <string_view>

namespace tessaron::app {

// Shows `text` in a tooltip while the last control is hovered. UI thread, inside a frame.
void show_tooltip_on_hover(std::string_view text);

}  // namespace tessaron::app
