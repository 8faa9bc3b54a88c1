// What the station and template-variable dialogs do with their edits, apart from their drawing:
// the station fields tidied, the variable rows turned into the map the templates read, and each
// dialog closed with its edits applied.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;

using VariableMap = std::map<std::string, std::string>;

// `callsign` trimmed of Unicode white space with its ASCII letters upper-cased; other letters stay.
std::string tidy_station_callsign(std::string_view callsign);

// Replaces one station field with the text as typed, untidied. UI thread.
void edit_station_field(App& app, StationField field, std::string text);

// Tidies the three station fields in place (the call sign as above, QTH and grid trimmed) and
// asks for a new frame, changed or not. UI thread.
void apply_station_fields(App& app);

// Applies the station fields and closes the dialog. UI thread.
void close_station_dialog(App& app);

// The map of the rows whose names are valid variable names, in row order, a later row of the
// same name winning; nothing when it equals `current` entry for entry.
std::optional<VariableMap> changed_variables(const VariableRows& rows, const VariableMap& current);

// Replaces the App's custom variables with the rows' map when it differs, and then asks for a
// new frame. The rows stay as they are. UI thread.
void apply_variable_rows(App& app);

// Applies the rows and closes the dialog; the rows stay for the next opening. UI thread.
void close_variables_dialog(App& app);

}  // namespace tessaron::app
