// The transmit level bar's arithmetic: the level a pointer position sets, and the tooltip's
// percent and decibel arguments. 32-bit floats throughout, as the gain cell holds the level.
#pragma once

#include "shell/i18n/text_argument.hpp"

#include <array>

namespace tessaron::app {

// clamp((pointer − left) ÷ max(width, 1), 0, 1).
float level_at_pointer(float pointer_x, float bar_left, float bar_width);

// "percent" as roundf(100 × level) and "decibels" as 20 log10(clamp(level, 0, 1)²) with one
// decimal, "-∞" when that square is 0.
std::array<shell::TextArgument, 2> level_arguments(float level);

}  // namespace tessaron::app
