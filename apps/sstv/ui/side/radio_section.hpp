// The radio block of the side panel: rig control switched on and off, a failed worker replaced,
// the rig's state and last reading shown, and the radio tuned to a band of the plan or stepped
// by the band's step.
#pragma once

#include "ui/window/window_context.hpp"
#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;

// Draws the section and hands back its presses: ToggleRigControl, ReconnectRig, ChooseBand and
// StepFrequency. UI thread, inside the side panel.
void show_radio_section(const App& app, const WindowContext& window, AppActions& actions);

}  // namespace tessaron::app
