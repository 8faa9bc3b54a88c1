// What a press of TX or of the tone button does: it stops what is under way, or starts a picture
// or a tone when nothing blocks it. UI thread.
#pragma once

namespace tessaron::app {

class App;

// Stops the picture being sent; else starts a transmission of the current frame, or writes why
// not into `last_error`.
void press_transmit(App& app);

// Stops the tone while one runs; else starts it.
void press_tone(App& app);

}  // namespace tessaron::app
