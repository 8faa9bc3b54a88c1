// The names the program goes by: its id (files, lock, window class), its display name and version.
#pragma once

#include "base/version.hpp"

#include <string_view>

namespace tessaron::app {

inline constexpr std::string_view APPLICATION_ID = "tessaron-sstv";
inline constexpr std::string_view DISPLAY_NAME = "Tessaron SSTV";
using base::VERSION_TEXT;

}  // namespace tessaron::app
