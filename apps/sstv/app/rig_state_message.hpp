// The message id that names a rig-control state to the user, shared by the radio section's state
// label and the transmit preconditions.
#pragma once

#include <string_view>

#include "values/rig_status.hpp"

namespace tessaron::app {

// "rig-state-disconnected", "rig-state-connecting", "rig-state-receiving",
// "rig-state-transmitting" or "rig-state-failed".
std::string_view rig_state_message(RigState state);

}  // namespace tessaron::app
