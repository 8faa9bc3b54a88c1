// The open-folder glyph of the library headers, drawn with the draw list: the folder emoji lies
// outside the 16-bit character range of the packaged GUI kit, so no font can supply it.
#pragma once

#include <imgui.h>

namespace tessaron::app {

// A plain button the size of a one-character text button with a folder drawn in the text
// colour; true on a primary click or keyboard activation. The id is the caller's `id`.
bool folder_button(const char* id);

}  // namespace tessaron::app
