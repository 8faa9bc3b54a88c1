// An application folder, as the menu and the library headers name it.
#pragma once

#include <cstdint>

namespace tessaron::app {

enum class FolderKind : std::uint8_t {
    Received = 0,
    Sent = 1,
    Stocks = 2,
    Templates = 3,
    Assets = 4,
    Settings = 5
};

}  // namespace tessaron::app
