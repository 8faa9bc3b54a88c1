// The names the program goes by: its id (files, lock, window class), its display name and version.
#pragma once

#include <string_view>

namespace tessaron::app {

inline constexpr std::string_view APPLICATION_ID = "tessaron-sstv";
inline constexpr std::string_view DISPLAY_NAME = "Tessaron SSTV";
inline constexpr std::string_view VERSION_TEXT = "0.4.2";

}  // namespace tessaron::app
