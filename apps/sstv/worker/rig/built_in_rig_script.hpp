// The rig-control script the program carries: it runs while no rigcontrol.lua exists beside
// config.toml, and "Write the default script" writes it out as that file for the user to edit.
#pragma once

#include <string_view>

namespace tessaron::app {

extern const std::string_view BUILT_IN_RIG_SCRIPT;

}  // namespace tessaron::app
