// The status bar's one row: lost samples, errors and notices from the left, then the decoded call
// signs and the input and output state against the right edge. It changes nothing.
#pragma once

#include "ui/status/status_line.hpp"

struct ImFont;

namespace tessaron::app {

class App;

// Builds the row's texts from `app` and draws them in `font` (11 points; null for the current one).
// UI thread, inside the status bar's window.
void show_status_audio(const App& app, ImFont* font);

// The row's body: the left items, then the right-aligned group, vertically centred.
void show_status_dropped(const StatusLine& line);

}  // namespace tessaron::app
