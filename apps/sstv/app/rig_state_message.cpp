/*
 * Maps a rig state to a fixed message id; Disconnected leaves the switch and shares the last
 * return with any value outside the enumerators.
 */
#include "app/rig_state_message.hpp"

namespace tessaron::app {

std::string_view rig_state_message(RigState state) {
    switch (state) {
        case RigState::Connecting:
            return "rig-state-connecting";
        case RigState::Receiving:
            return "rig-state-receiving";
        case RigState::Transmitting:
            return "rig-state-transmitting";
        case RigState::Failed:
            return "rig-state-failed";
        case RigState::Disconnected:
            break;
    }
    return "rig-state-disconnected";
}

}  // namespace tessaron::app
