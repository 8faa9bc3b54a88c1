// The application's hold on a running rig worker: the sending end of its command channel, its
// published status and the worker thread "tessaron-rig". Dropping the handle closes the channel
// and joins the thread, which unkeys and calls the script's close first.
#pragma once

#include "base/channel.hpp"
#include "base/slot.hpp"
#include "base/worker_handle.hpp"
#include "worker/rig/rig_command.hpp"
#include "worker/rig/rig_status.hpp"
#include "worker/rig/rig_worker.hpp"

#include <memory>
#include <optional>

namespace tessaron::app {

struct RigHandle {
    std::shared_ptr<base::Channel<RigCommand>> commands;  // absent once the worker was asked to stop
    std::shared_ptr<base::Slot<RigStatus>> status;
    std::optional<base::WorkerHandle> worker{};  // absent when it could not start or was handed off
};

// Creates the status (Connecting) and the channel, and starts "tessaron-rig" running
// run_rig_worker with `setup`. A thread that cannot start leaves the status Failed with
// "rig control state is unavailable" and no worker.
RigHandle start_rig_worker(RigWorkerSetup setup);

// Asks the worker to end and hands its join to the thread "tessaron-rig-stop"; returns at once.
// UI thread.
void stop_rig_worker(RigHandle& handle);

}  // namespace tessaron::app
