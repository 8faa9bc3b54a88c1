// The rule for variable names: dot-separated segments of ASCII letters, digits and "_", none empty
// and none starting with a digit. Templates, the settings file and the variables dialog share it.
#pragma once

#include <string_view>

namespace tessaron::tmpl {

// True when `name` is a valid dotted variable name such as "station.callsign". Never fails.
bool is_valid_variable_name(std::string_view name);

}  // namespace tessaron::tmpl
