// The window's UI scale: the GUI kit's zoom factor as the settings keep it, in steps of a tenth
// between half and three times the fonts' point sizes.
#pragma once

namespace tessaron::app {

inline constexpr float UI_SCALE_MIN = 0.5f;
inline constexpr float UI_SCALE_MAX = 3.0f;
inline constexpr float UI_SCALE_STEP = 0.1f;
inline constexpr float UI_SCALE_RESET = 1.0f;

// `scale` held to UI_SCALE_MIN … UI_SCALE_MAX; NaN gives UI_SCALE_RESET.
float clamp_ui_scale(float scale);

// One step up or down, rounded to a tenth (halves away from zero) and clamped, in 32-bit floats:
// 1.25 gives 1.4 up and 1.2 down.
float zoomed_in(float scale);
float zoomed_out(float scale);

// The scale in whole percent, halves away from zero, as the zoom-reset entry shows it.
int ui_scale_percent(float scale);

}  // namespace tessaron::app
