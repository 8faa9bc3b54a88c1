// The window's name at start: the display name and the version, as the desktop lists the window.
#pragma once

#include <string>

#include "values/app_identity.hpp"

namespace tessaron::app {

inline std::string window_name() {
    return std::string(DISPLAY_NAME) + " " + std::string(VERSION_TEXT);
}

}  // namespace tessaron::app
