// What the radio section may do in a frame, apart from its drawing: which of its controls react,
// the frequency a step press sends, what a band choice and a step send, and how the frequency
// reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "storage/bands.hpp"
#include "values/rig_status.hpp"
#include "worker/rig/rig_command.hpp"

namespace tessaron::app {

class App;

struct RadioControls {
    bool reconnect = false;  // the worker failed
    bool tuning = false;     // the band drop-down and the step buttons
};

// Reconnect reacts only after a failure; tuning only while the rig receives and the plan has a band.
RadioControls radio_controls(RigState state, const BandPlan& plan);

// The frequency in Hz a step of `direction` (-1 or +1) sends, checked again at the press: only
// while tuning is possible and band_step finds a target inside the reading's band.
std::optional<std::uint64_t> step_target(RigState state, const BandPlan& plan,
                                         const std::optional<RigReading>& reading, std::int64_t direction);

// Sends `command` when a rig worker runs; the outcome is not examined. UI thread.
void send_to_rig(App& app, RigCommand command);

// Sends the band at `index` of the plan while tuning is possible; nothing otherwise. UI thread.
void choose_band(App& app, std::size_t index);

// Sends the step target of `direction`, checked again at the press, when there is one. UI thread.
void step_frequency(App& app, std::int64_t direction);

// `hertz` in MHz with exactly three decimals: 7178000 gives "7.178".
std::string megahertz_text(std::uint64_t hertz);

}  // namespace tessaron::app
