#include "values/ui_scale.hpp"

#include <algorithm>
#include <cmath>

#include "base/saturating.hpp"

namespace tessaron::app {
namespace {

// round() halves away from zero; the product stays in float, as the step is specified.
float to_tenth(float scale) {
    const float tenths = scale * 10.0f;
    return std::round(tenths) / 10.0f;
}

}  // namespace

float clamp_ui_scale(float scale) {
    if (std::isnan(scale)) {
        return UI_SCALE_RESET;
    }
    return std::clamp(scale, UI_SCALE_MIN, UI_SCALE_MAX);
}

float zoomed_in(float scale) {
    return clamp_ui_scale(to_tenth(scale + UI_SCALE_STEP));
}

float zoomed_out(float scale) {
    return clamp_ui_scale(to_tenth(scale - UI_SCALE_STEP));
}

int ui_scale_percent(float scale) {
    const float percent = scale * 100.0f;
    return base::saturating_round<int>(percent);
}

}  // namespace tessaron::app
