/*
 * Renders a script-host failure as display text, with `kind` deciding which fields are read; a
 * port failure ends with the text of the rig port error nested in it.
 */
#include "values/rig_script_error.hpp"

namespace tessaron::app {

std::string to_string(const RigScriptError& error) {
    switch (error.kind) {
        case RigScriptErrorKind::Read:
            return error.path + ": " + error.detail;
        case RigScriptErrorKind::Script:
            return "rigcontrol.lua: " + error.detail;
        case RigScriptErrorKind::NotATable:
            return "rigcontrol.lua has to return a table of functions";
        case RigScriptErrorKind::Port:
            return "rig port `" + error.port + "`: " + (error.port_error ? to_string(*error.port_error) : "");
        case RigScriptErrorKind::Call:
            return "rigcontrol.lua " + error.function + ": " + error.detail;
    }
    // Reached only when `kind` holds none of the enumerators.
    return "rig script failure";
}

}  // namespace tessaron::app
