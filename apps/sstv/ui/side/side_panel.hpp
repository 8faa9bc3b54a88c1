// The column of controls at the right of the window: the tab row, the first block (transmit level
// or receive state, the mode, and the transmit buttons or the DSP switches), then the radio and
// QSO blocks. What the user asks there is handed back as actions. UI thread, inside the side
// panel's window.
#pragma once

#include "values/tab.hpp"
#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;
class WindowContext;

// The whole panel, top to bottom, at the window's zoom and in its text sizes.
void show_side_panel(const App& app, const WindowContext& window, AppActions& actions);

// The first block's content for `tab`: heading, level bar or receive-state indicator, mode, then
// the transmit buttons or the DSP switches, at least 160 points high.
void show_tx_level_section(const App& app, Tab tab, const WindowContext& window, AppActions& actions);

}  // namespace tessaron::app
