// The window's icon: a 512 × 512 PNG drawn for the program (scripts/draw-window-icon) and built
// into it, decoded at start-up into the RGBA pixels the window shell takes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessaron::app {

// Pixels row by row, 4 bytes each: red, green, blue, alpha (not premultiplied).
struct WindowIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The PNG in `png` as 8-bit RGBA, or none when it does not decode.
std::optional<WindowIcon> decode_icon(std::span<const std::uint8_t> png);

// The built-in icon; when it does not decode, logs "could not load the application icon; using
// the platform default" and gives none.
std::optional<WindowIcon> window_icon();

}  // namespace tessaron::app
