// The two tabs of the side panel, each with its own mode, picture and controls.
#pragma once

#include <cstdint>

namespace tessaron::app {

enum class Tab : std::uint8_t { Receive = 0, Transmit = 1 };

}  // namespace tessaron::app
