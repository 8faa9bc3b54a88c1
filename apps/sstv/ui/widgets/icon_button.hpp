// Buttons whose symbol is drawn with the draw list rather than taken from a font: the folder emoji
// lies outside the 16-bit character range of the packaged GUI kit, and the refresh arrow and the
// minus sign are not among the glyphs the window's atlas holds, which come from the catalogues.
#pragma once

#include <imgui.h>

namespace tessaron::app {

enum class Icon {
    Folder,   // an open-folder symbol
    Refresh,  // a clockwise open circle arrow
    Minus,    // a minus sign
};

// A plain button under the caller's `id`, `size` large (zero: the size of a one-character text
// button), with `icon` drawn in the text colour at its centre; true on a primary click or
// keyboard activation.
bool icon_button(const char* id, Icon icon, ImVec2 size = ImVec2(0.0f, 0.0f));

}  // namespace tessaron::app
