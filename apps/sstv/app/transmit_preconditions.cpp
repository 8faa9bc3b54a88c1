#include "app/transmit_preconditions.hpp"

#include "app/rig_state_message.hpp"
#include "sstv_fskid/id.hpp"

namespace tessaron::app {

std::optional<std::string> rig_blocker(const RigView& rig, const shell::Localizer& localizer) {
    if (!rig.enabled || rig.state == RigState::Receiving || rig.state == RigState::Transmitting) {
        return std::nullopt;
    }
    std::string error =
        rig.error != nullptr ? error_text(*rig.error) : localizer.text(rig_state_message(rig.state));
    return localizer.text_with_args("error-rig-unavailable", {{"error", std::move(error)}});
}

std::optional<std::string> transmit_blocker(const TransmitView& view, const shell::Localizer& localizer) {
    if (view.tone_running) {
        return localizer.text("error-tone-active");
    }
    if (auto callsign = fskid::FskIdValue::parse(view.station_callsign); !callsign) {
        // A newcomer has not entered one yet: say so, and where, rather than what the ID lacks.
        if (callsign.error().kind == fskid::FskIdError::Kind::Empty) {
            return localizer.text("error-no-station-call");
        }
        return localizer.text_with_args("error-invalid-station-call",
                                        {{"error", fskid::to_string(callsign.error())}});
    }
    if (!view.has_frame) {
        return localizer.text("error-no-transmit-frame");
    }
    if (!view.has_output) {
        return localizer.text("error-no-output-device");
    }
    return rig_blocker(view.rig, localizer);
}

}  // namespace tessaron::app
