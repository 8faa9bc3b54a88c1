#include "app/menu_state.hpp"

#include "app/app.hpp"

namespace tessaron::app {

MenuState menu_state(const App& app) {
    return MenuState{app.localizer,
                     app.ui_scale,
                     app.audio_state.inputs,
                     app.audio_state.outputs,
                     app.audio_state.selected_input,
                     app.audio_state.selected_output,
                     app.send_fskid,
                     app.contest,
                     app.vis_restart,
                     app.vis_strict,
                     app.auto_history,
                     app.history_format};
}

}  // namespace tessaron::app
