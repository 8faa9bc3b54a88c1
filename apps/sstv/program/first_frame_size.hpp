// The window's size once the monitor is known: 92 % of the monitor, at most the initial
// 1024 × 768. The shell opens the window at 1024 × 768 and never fits it itself.
#pragma once

#include <optional>

#include "ui/window/window_context.hpp"

namespace tessaron::app {

inline constexpr float FIRST_FRAME_SIZE_FACTOR = 0.92f;
inline constexpr PointSize WINDOW_SIZE_CAP{1024.0f, 768.0f};

// The size to send for a monitor of `monitor`, or none when the window already has it.
std::optional<PointSize> first_frame_size(PointSize monitor);

}  // namespace tessaron::app
