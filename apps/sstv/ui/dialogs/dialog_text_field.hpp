// A single-line text field of a dialog. The kit's field takes Escape as "undo this edit" and puts
// back the text it had when it was entered; in a dialog Escape closes the dialog and keeps what
// was typed, so the field is not shown the key.
#pragma once

#include <string>

namespace tessaron::app {

// Draws the field under the caller's `id`, bound to `text`, with `hint` shown while the text is
// empty; true when the text changed in this frame. The width is the kit's next item width. UI
// thread, inside a frame.
bool dialog_text_field(const char* id, const char* hint, std::string& text);

}  // namespace tessaron::app
