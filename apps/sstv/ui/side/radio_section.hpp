// The radio block of the side panel: rig control switched on and off, a failed worker replaced,
// the rig's state and last reading shown, and the radio tuned to a band of the plan or stepped
// by the band's step.
#pragma once

#include "ui/window/window_context.hpp"

namespace tessaron::app {

class App;

// Draws the section and applies its presses in the same frame: rig_enabled flipped, Reconnect,
// ChangeBand and SetFrequency sent to the rig worker. UI thread, inside the side panel.
void show_radio_section(App& app, const WindowContext& window);

}  // namespace tessaron::app
