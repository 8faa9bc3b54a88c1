// What the station and template-variable dialogs do with their edits, apart from their drawing:
// the station fields tidied, and the variable rows turned into the map the templates read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaron::app {

class App;

using VariableRows = std::vector<std::pair<std::string, std::string>>;
using VariableMap = std::map<std::string, std::string>;

// `callsign` trimmed of Unicode white space with its ASCII letters upper-cased; other letters stay.
std::string tidy_station_callsign(std::string_view callsign);

// Tidies the three station fields in place (the call sign as above, QTH and grid trimmed) and
// asks for a new frame, changed or not. UI thread.
void apply_station_fields(App& app);

// The map of the rows whose names are valid variable names, in row order, a later row of the
// same name winning; nothing when it equals `current` entry for entry.
std::optional<VariableMap> changed_variables(const VariableRows& rows, const VariableMap& current);

// Replaces the App's custom variables with the rows' map when it differs, and then asks for a
// new frame. The rows stay as they are. UI thread.
void apply_variable_rows(App& app);

// The end of an editing dialog's frame: closing on the close button or a close request, the edits
// applied by `apply` when closing or after an edit, and `open` cleared on closing. Whether the
// dialog stays open.
template <class Apply>
bool finish_editing_dialog(bool close_pressed, bool edited, bool close_requested, bool& open, Apply apply) {
    const bool closing = close_pressed || close_requested;
    if (closing || edited) {
        apply();
    }
    if (closing) {
        open = false;
    }
    return !closing;
}

}  // namespace tessaron::app
