/*
 * Turns a pointer position into a level from 0 to 1, and a level into the tooltip's arguments.
 */
#include "ui/side/level_bar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tessaron::app {

float level_at_pointer(float pointer_x, float bar_left, float bar_width) {
    return std::clamp((pointer_x - bar_left) / std::max(bar_width, 1.0f), 0.0f, 1.0f);
}

std::array<shell::TextArgument, 2> level_arguments(float level) {
    const float clamped = std::clamp(level, 0.0f, 1.0f);
    // The level is squared before the logarithm, so 0.5 becomes 0.25 and reads -12.0.
    const float power = clamped * clamped;
    std::string decibels = "-\u221E";
    // The logarithm of 0 is not finite, so the text above stays.
    if (power > 0.0f) {
        decibels = fmt::format("{:.1f}", 20.0f * std::log10(power));
    }
    return {shell::TextArgument{"percent", static_cast<double>(std::round(100.0f * level))},
            shell::TextArgument{"decibels", std::move(decibels)}};
}

}  // namespace tessaron::app
