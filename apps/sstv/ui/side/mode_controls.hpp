// The mode drop-down and the DSP switches of the side panel, and what a choice there changes in
// the App: a new transmit mode clears the frame and asks for a composition, a new receive mode
// blanks the receive preview, the slant switch reaches a running receiver at once. UI thread.
#pragma once

#include "shell/i18n/localizer.hpp"
#include "sstv/image/mode.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace tessaron::app {

class App;

// Fills the open drop-down: one selectable per mode, named as the catalogue names it and selected
// when it is `current`; a click on another mode replaces `current`.
void show_mode_items(std::span<const sstv::SstvMode> modes, sstv::SstvMode& current);

// Whether the transmit mode is held: while a picture or a tone goes out, so that what the window
// shows of the Transmit tab is what is on the air.
bool transmit_mode_locked(const App& app);

// The drop-down of the current tab over the available width; a choice is applied at once. On the
// Transmit tab it is disabled while the transmit mode is locked.
void show_mode_combo(App& app);

// Makes `mode` the current tab's mode; the same mode, or a transmit mode while it is locked,
// changes nothing. A new transmit mode after a completed transmission clears its completion.
void apply_mode_choice(App& app, sstv::SstvMode mode);

enum class DspSwitch : std::uint8_t { Afc = 0, Lms = 1, Slant = 2 };

// Three framed buttons side by side, each selected while its flag is on; reports the one clicked
// in `clicked` and changes no flag itself.
void show_dsp_toggles(const shell::Localizer& localizer, bool afc, bool lms, bool slant,
                      std::optional<DspSwitch>& clicked);

// Inverts the switch; slant is also pushed to the receiver when one runs.
void apply_dsp_switch(App& app, DspSwitch which);

}  // namespace tessaron::app
