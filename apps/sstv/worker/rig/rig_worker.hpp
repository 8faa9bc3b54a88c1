// The rig worker: the one thread that talks to the radio. It runs the rig script (on the script's
// own thread) against the rigctld ports, carries out Key, Unkey, SetFrequency and ChangeBand from
// the command channel, polls frequency and mode, and publishes what it knows in the shared
// RigStatus. The rig counts as possibly keyed once Key has been sent, until an Unkey succeeds, and
// whenever a port has passed a command that may key it, whoever sent it, until a release. A rig
// keyed while no transmission runs ends the worker with that error, and however the worker ends,
// a rig that may be keyed is released on fresh connections once the script's state is closed.
#pragma once

#include "base/channel.hpp"
#include "base/slot.hpp"
#include "storage/bands.hpp"
#include "values/rig_status.hpp"
#include "worker/rig/rig_command.hpp"
#include "worker/rig/rig_script.hpp"
#include "worker/rig/rigctld_connection.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tessaron::app {

// How long the worker waits for a command when it has nothing to poll.
inline constexpr std::chrono::seconds RIG_IDLE_WAIT{60};
// Once the command channel is closed, how long the queued commands, the unkey, the script's close
// and the closing of its state may take together before the worker gives up on the script.
inline constexpr std::chrono::milliseconds RIG_CLOSE_BOUND{2500};

// What the worker's own text says of a script that keyed the rig while no transmission ran.
inline constexpr std::string_view KEYED_OUTSIDE_A_TRANSMISSION =
    "keyed the transmitter outside a transmission";

// How long the worker waits for the script and for rigctld. Tests shorten them.
struct RigTimings {
    std::chrono::milliseconds call_deadline = SCRIPT_CALL_DEADLINE;
    RigctldTimeouts rigctld{};
    std::chrono::milliseconds close_bound = RIG_CLOSE_BOUND;
    // How long past the moment the hook ends a call (its deadline, or the cut-off when closing)
    // the worker waits for it to return before it counts the script as stuck in a call that
    // cannot be interrupted.
    std::chrono::milliseconds grace{500};
};

// Everything the worker thread is given; it moves into the thread.
struct RigWorkerSetup {
    std::shared_ptr<base::Channel<RigCommand>> commands;    // the receiving end
    std::filesystem::path config_directory;                 // where config.toml and rigcontrol.lua live
    std::chrono::nanoseconds lead_in{0};                    // after keying, before Transmitting
    std::chrono::nanoseconds tail{0};                       // before unkeying
    std::optional<std::chrono::nanoseconds> poll_interval;  // none: no timed polls
    std::shared_ptr<const BandPlan> band_plan;
    std::map<std::string, std::string> ports;  // port name -> "host:port"
    std::shared_ptr<base::Slot<RigStatus>> status;
    RigTimings timings{};
};

// A settings value in seconds as a duration: negative and NaN give zero, huge values saturate.
std::chrono::nanoseconds rig_seconds(double seconds);
// The poll interval of a `poll-interval` in seconds: none for 0 or less.
std::optional<std::chrono::nanoseconds> rig_poll_interval(double seconds);

// Runs the worker on the calling thread until the command channel is closed and drained, or a
// fatal failure; everything it has to say is in the status. Before ending on a closed channel
// while possibly keyed, it unkeys; the lead-in and the tail are cut short once the channel is
// closed. Once closing, every call is ended by the hook a grace before the close bound. A script
// call that does not return in its bound (its deadline, one rigctld transaction and the grace;
// only the deadline and the grace once an Unkey waits; the close bound once closing) is given up
// on and ends the worker with the script shown as stuck.
void run_rig_worker(RigWorkerSetup setup);

// Stores `error` as the status's error, replacing the previous one; a poisoned status is skipped.
void publish_rig_status(base::Slot<RigStatus>& status, AppError error);

}  // namespace tessaron::app
