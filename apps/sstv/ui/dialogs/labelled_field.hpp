// One labelled text-field row of a dialog: the 72-point label cell, then a single-line field
// bound to an App text.
#pragma once

#include <string>
#include <string_view>

namespace tessaron::app {

// Draws the row under the caller's `id` with `hint` shown while the text is empty, and returns
// whether the field lost keyboard focus in this frame. The text is edited as typed and not
// tidied here. `width` is the field's, in pixels. UI thread, inside a frame.
bool show_labelled_field(const char* id, std::string_view label, const std::string& hint, std::string& text,
                         float width, float zoom);

}  // namespace tessaron::app
