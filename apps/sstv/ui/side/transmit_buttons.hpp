// The TX and 1750 buttons of the Transmit tab: what each reads, whether it may be pressed and what
// hovering it says, and the row that draws them and hands back a press.
#pragma once

#include <optional>
#include <string>

#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;

struct TransmitButton {
    std::string caption;
    bool enabled = false;
    bool selected = false;             // the selected look (the tone button while a tone runs)
    std::optional<std::string> hover;  // the tooltip, if any

    friend bool operator==(const TransmitButton&, const TransmitButton&) = default;
};

// "Stop TX" and enabled while a picture is being sent; else "TX", blocked by the transmit
// preconditions, whose reason is the hover text.
TransmitButton transmit_button(const App& app);

// "1750", selected and enabled while a tone runs; else blocked by a picture under way, a missing
// output device or the rig, and hovering names the reason or the tone.
TransmitButton tone_button(const App& app);

// Draws the two buttons side by side, `row_height` high, TX three quarters of the width, and hands
// back a press as PressTransmit or PressTone. Under a TX that is refused, its reason, wrapped,
// where it is read without hovering. UI thread, inside a frame.
void show_transmit_controls(const App& app, float row_height, AppActions& actions);

}  // namespace tessaron::app
