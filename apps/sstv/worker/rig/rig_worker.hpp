// The rig worker: the one thread that talks to the radio. It runs the rig script against the
// rigctld ports, carries out Key, Unkey, SetFrequency and ChangeBand from the command channel,
// polls frequency and mode, and publishes what it knows in the shared RigStatus.
#pragma once

#include "base/channel.hpp"
#include "base/slot.hpp"
#include "storage/bands.hpp"
#include "values/rig_status.hpp"
#include "worker/rig/rig_command.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tessaron::app {

// How long the worker waits for a command when it has nothing to poll.
inline constexpr std::chrono::seconds RIG_IDLE_WAIT{60};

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
};

// A settings value in seconds as a duration: negative and NaN give zero, huge values saturate.
std::chrono::nanoseconds rig_seconds(double seconds);
// The poll interval of a `poll-interval` in seconds: none for 0 or less.
std::optional<std::chrono::nanoseconds> rig_poll_interval(double seconds);

// Runs the worker on the calling thread until the command channel is closed and drained, or a
// fatal failure; everything it has to say is in the status. Before ending on a closed channel
// while keyed, it unkeys.
void run_rig_worker(RigWorkerSetup setup);

// Stores `error` as the status's error, replacing the previous one; a poisoned status is skipped.
void publish_rig_status(base::Slot<RigStatus>& status, AppError error);

}  // namespace tessaron::app
