// Why a transmission cannot start: the two pure queries behind the TX and tone buttons, over the
// few parts of the application state they read. Each returns the localised reason or nothing.
#pragma once

#include "shell/i18n/localizer.hpp"
#include "values/app_error.hpp"
#include "values/rig_status.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessaron::app {

// The App's copy of the rig status this frame, with the setting that enables rig control.
struct RigView {
    bool enabled = false;
    RigState state = RigState::Disconnected;
    const AppError* error = nullptr;  // the last error, or null
};

struct TransmitView {
    bool tone_running = false;  // a tone deadline is set
    std::string_view station_callsign;
    bool has_frame = false;   // a transmit frame has been composed
    bool has_output = false;  // an output device is selected
    RigView rig;
};

// The rig-control reason, checked only while rig control is enabled: none while the rig is
// connected (receiving or keyed); otherwise "error-rig-unavailable" with the last error's text, or
// with the localised name of the state when there is no error.
std::optional<std::string> rig_blocker(const RigView& rig, const shell::Localizer& localizer);

// The first of: a tone is running; the station call sign breaks the FSK ID rule (after trimming
// white space); no transmit frame; no output device; then rig_blocker.
std::optional<std::string> transmit_blocker(const TransmitView& view, const shell::Localizer& localizer);

}  // namespace tessaron::app
