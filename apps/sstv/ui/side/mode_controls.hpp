// The mode drop-down and the DSP switches of the side panel. A choice there is handed back as an
// action; app/mode_choice says what it changes. UI thread.
#pragma once

#include "shell/i18n/localizer.hpp"
#include "sstv/image/mode.hpp"
#include "values/tab.hpp"
#include "view_model/app_action.hpp"

#include <optional>
#include <span>

namespace tessaron::app {

class App;

// Fills the open drop-down: one selectable per mode, named as the catalogue names it and selected
// when it is `current`; a click on another mode replaces `current`.
void show_mode_items(std::span<const sstv::SstvMode> modes, sstv::SstvMode& current);

// The drop-down of `tab` over the available width; a choice of another mode is handed back as
// SetRxMode or SetTxMode. On the Transmit tab it is disabled while the transmit mode is held.
void show_mode_combo(const App& app, Tab tab, AppActions& actions);

// Three framed buttons side by side, each selected while its flag is on; reports the one clicked
// in `clicked` and changes no flag itself.
void show_dsp_toggles(const shell::Localizer& localizer, bool afc, bool lms, bool slant,
                      std::optional<DspSwitch>& clicked);

}  // namespace tessaron::app
