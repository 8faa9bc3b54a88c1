// What the rig worker publishes for the UI thread under the status lock: the state of the rig
// connection, the last poll's reading and the last failure.
#pragma once

#include "values/app_error.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaron::app {

enum class RigState : std::uint8_t {
    Disconnected = 0,
    Connecting = 1,
    Receiving = 2,     // connected, not keyed
    Transmitting = 3,  // keyed
    Failed = 4,        // the worker ended after a fatal failure
};

// The rig's last poll result.
struct RigReading {
    std::string mode;                 // exactly as the script returned it
    std::optional<std::string> band;  // the first band-plan entry that holds the frequency
    std::uint64_t frequency = 0;      // Hz

    friend bool operator==(const RigReading&, const RigReading&) = default;
};

struct RigStatus {
    std::optional<RigReading> reading;
    std::optional<AppError> error;
    RigState state = RigState::Connecting;
};

}  // namespace tessaron::app
