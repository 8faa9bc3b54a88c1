// The column of controls at the right of the window: the tab row, the first block (transmit level
// or receive state, the mode, and the transmit buttons or the DSP switches), then the radio and
// QSO blocks. Everything it changes lands in the App. UI thread, inside the side panel's window.
#pragma once

namespace tessaron::app {

class App;
class WindowContext;

// The whole panel, top to bottom, at the window's zoom and in its text sizes.
void show_side_panel(App& app, const WindowContext& window);

// The first block's content: heading, level bar or receive-state indicator, mode, then the
// transmit buttons or the DSP switches, at least 160 points high.
void show_tx_level_section(App& app, const WindowContext& window);

}  // namespace tessaron::app
