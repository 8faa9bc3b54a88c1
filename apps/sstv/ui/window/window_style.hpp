// The window's colours: the GUI kit's dark style, with the selected and switched-on looks made the
// brightest of their sets. The kit's own selected look (a thin wash of blue) is darker than an
// unselected button, so a switch that is on would read as off and a running control as disabled.
#pragma once

#include <imgui.h>

namespace tessaron::app {

// A framed button whose state is on (a DSP switch, Disconnect, the running tone), at rest and
// under the pointer. A disabled one is drawn at the kit's disabled opacity, well apart from both.
inline const ImVec4 ON_BUTTON(0.26f, 0.59f, 0.98f, 1.00f);
inline const ImVec4 ON_BUTTON_HOVERED(0.45f, 0.71f, 1.00f, 1.00f);

// Sets the current kit context's colours. UI thread, before the first frame.
void apply_window_style();

}  // namespace tessaron::app
