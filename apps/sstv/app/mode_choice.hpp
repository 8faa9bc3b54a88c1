// What a mode or DSP switch change does to the App, whoever asks for it: the mode drop-down, or
// reception following the mode it detected. UI thread.
#pragma once

#include "sstv/image/mode.hpp"
#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;

// Makes `mode` the receive mode and blanks the receive preview to its size; the same mode
// changes nothing.
void set_receive_mode(App& app, sstv::SstvMode mode);

// Whether the transmit mode is held: while a picture or a tone goes out, so that what the window
// shows of the Transmit tab is what is on the air.
bool transmit_mode_locked(const App& app);

// Makes `mode` the transmit mode: its test card shown, the frame cleared (transmission stays
// blocked until one of the new mode is composed) and a composition asked for. The same mode, or
// any while the transmit mode is held, changes nothing; after a completed transmission the
// completion is cleared, since it spoke of the picture sent.
void set_transmit_mode(App& app, sstv::SstvMode mode);

// Inverts the switch; slant is also pushed to the receiver when one runs.
void toggle_dsp_switch(App& app, DspSwitch which);

}  // namespace tessaron::app
