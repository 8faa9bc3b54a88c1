/*
 * Decides from the rig state, band plan and latest reading what the radio controls may do, and
 * turns a press into a command on the rig worker's channel. The pure functions take their inputs
 * as arguments; the ones that send read them from the App.
 */
#include "app/radio_rules.hpp"

#include <fmt/format.h>

#include "app/app.hpp"

namespace tessaron::app {

RadioControls radio_controls(RigState state, const BandPlan& plan) {
    return RadioControls{.reconnect = state == RigState::Failed,
                         .tuning = state == RigState::Receiving && !plan.empty()};
}

std::optional<std::uint64_t> step_target(RigState state, const BandPlan& plan,
                                         const std::optional<RigReading>& reading, std::int64_t direction) {
    if (!radio_controls(state, plan).tuning) {
        return std::nullopt;
    }
    return band_step(plan, reading, direction);
}

void send_to_rig(App& app, RigCommand command) {
    // The handle and its channel may each be absent, and the command is then dropped.
    if (app.rig_handle && app.rig_handle->commands) {
        (void)app.rig_handle->commands->send(std::move(command));
    }
}

void choose_band(App& app, std::size_t index) {
    // An index below the size already implies a plan with a band.
    if (app.rig_state == RigState::Receiving && index < app.band_plan->size()) {
        send_to_rig(app, RigCommand::change_band((*app.band_plan)[index].name));
    }
}

void step_frequency(App& app, std::int64_t direction) {
    if (auto target = step_target(app.rig_state, *app.band_plan, app.rig_reading, direction)) {
        send_to_rig(app, RigCommand::set_frequency(*target));
    }
}

std::string megahertz_text(std::uint64_t hertz) {
    // Rounds to whole kilohertz: 7178600 gives "7.179".
    return fmt::format("{:.3f}", static_cast<double>(hertz) / 1'000'000.0);
}

}  // namespace tessaron::app
