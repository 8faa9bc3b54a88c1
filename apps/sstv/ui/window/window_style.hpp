// The window's colours: the GUI kit's dark style, with the selected and switched-on looks made the
// brightest of their sets, and every text readable (a contrast of at least 4.5:1) on every
// background it is drawn on. The kit's own selected look (a thin wash of blue) is darker than an
// unselected button, so a switch that is on would read as off and a running control as disabled;
// its hovered button is opaque blue, the on look, so a switch under the pointer would read as on.
#pragma once

#include <imgui.h>

namespace tessaron::app {

// What the window is cleared to before the panels are drawn over it.
inline const ImVec4 WINDOW_CLEAR(10.0f / 255.0f, 10.0f / 255.0f, 13.0f / 255.0f, 1.0f);

// A framed button whose state is on (a DSP switch, Disconnect, the running tone), at rest and
// under the pointer, in bright blue with dark text; white would not read on it. A button that is
// off keeps its thin wash under the pointer, only a little denser, well short of the on look.
inline const ImVec4 ON_BUTTON(66.0f / 255.0f, 150.0f / 255.0f, 250.0f / 255.0f, 1.0f);
inline const ImVec4 ON_BUTTON_HOVERED(115.0f / 255.0f, 181.0f / 255.0f, 1.0f, 1.0f);
inline const ImVec4 ON_BUTTON_TEXT(0.05f, 0.05f, 0.05f, 1.0f);
inline const ImVec4 OFF_BUTTON_HOVERED(0.26f, 0.59f, 0.98f, 0.55f);
inline const ImVec4 OFF_BUTTON_PRESSED(0.26f, 0.59f, 0.98f, 0.70f);

// A selected row, tab or list entry, pressed and at rest: the brightest blue white text reads on;
// a hovered one has the off button's wash.
inline const ImVec4 SELECTED_ROW(28.0f / 255.0f, 100.0f / 255.0f, 200.0f / 255.0f, 1.0f);
inline const ImVec4 PRESSED_ROW(31.0f / 255.0f, 110.0f / 255.0f, 219.0f / 255.0f, 1.0f);
inline const ImVec4 HOVERED_ROW(0.26f, 0.59f, 0.98f, 0.35f);

// The TX button's fill, whether it reads TX or Stop TX; under the pointer and pressed it stays red,
// only lighter, so that it never takes the blue of the other buttons.
inline const ImVec4 TRANSMIT_FILL(140.0f / 255.0f, 40.0f / 255.0f, 40.0f / 255.0f, 1.0f);
inline const ImVec4 TRANSMIT_FILL_HOVERED(170.0f / 255.0f, 52.0f / 255.0f, 52.0f / 255.0f, 1.0f);
inline const ImVec4 TRANSMIT_FILL_PRESSED(190.0f / 255.0f, 62.0f / 255.0f, 62.0f / 255.0f, 1.0f);

// Error texts of the status bar, on the window's panels.
inline const ImVec4 STATUS_ERROR_TEXT(220.0f / 255.0f, 120.0f / 255.0f, 120.0f / 255.0f, 1.0f);
// A refused entry in a dialog's text field, also where its text is selected.
inline const ImVec4 INVALID_ENTRY_TEXT(1.0f, 180.0f / 255.0f, 180.0f / 255.0f, 1.0f);

// Sets the current kit context's colours. UI thread, before the first frame.
void apply_window_style();

}  // namespace tessaron::app
