// Trimming of a dialog field when it is committed, reporting whether anything was cut, so the
// caller knows the field changed.
#pragma once

#include <string>

namespace tessaron::app {

// Removes Unicode White_Space from both ends of `text`; true when that changed it.
bool trim_in_place(std::string& text);

}  // namespace tessaron::app
