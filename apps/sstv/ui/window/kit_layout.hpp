// Whether the GUI kit still has a popup hidden for measuring itself. A popup that sizes itself to
// its content is laid out hidden in the frame that opens it and shows only in the next one, which
// has to be drawn even when nothing else asks for a frame.
#pragma once

namespace tessaron::app {

// Reads the current context; true while an open popup waits for the frame that shows it.
bool popup_awaits_next_frame();

}  // namespace tessaron::app
