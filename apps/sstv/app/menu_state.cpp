/*
 * Gathers the localizer, the device lists and choices and the menu settings into one view; the
 * values are matched by position, so their order must follow MenuState's members.
 */
#include "app/menu_state.hpp"

#include "app/app.hpp"

namespace tessaron::app {

MenuState menu_state(const App& app) {
    return MenuState{app.localizer,           app.settings.ui_scale,          app.audio_state.inputs,
                     app.audio_state.outputs, app.audio_state.selected_input, app.audio_state.selected_output,
                     app.settings.send_fskid, app.settings.contest,           app.settings.vis_restart,
                     app.settings.vis_strict, app.settings.auto_history,      app.settings.history_format};
}

}  // namespace tessaron::app
