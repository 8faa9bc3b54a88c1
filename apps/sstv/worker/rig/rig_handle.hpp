// The application's hold on a running rig worker: the sending end of its command channel, its
// published status and the worker thread "tessaron-rig". Dropping the handle closes the channel
// and joins the thread, which unkeys and calls the script's close first; the application's
// teardown ends it with a deadline instead.
#pragma once

#include "base/channel.hpp"
#include "base/slot.hpp"
#include "base/worker_handle.hpp"
#include "values/rig_status.hpp"
#include "worker/rig/rig_command.hpp"
#include "worker/rig/rig_worker.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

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

// Closes the channel and waits for the worker until `deadline`: true when it ended; otherwise it
// is left behind with what it shares. UI thread, at teardown.
bool end_rig_worker(RigHandle& handle, std::chrono::steady_clock::time_point deadline);

// A rig worker whose join runs on its own thread "tessaron-rig-stop". The App keeps it until the
// join is done, so no stop thread is still running the script's close while the process exits.
// Dropping it waits for the join. UI thread.
class RigStopper {
  public:
    RigStopper(base::WorkerHandle thread, std::shared_ptr<std::atomic<bool>> finished)
        : m_thread(std::move(thread)), m_finished(std::move(finished)) {}

    // Whether the worker has been joined, so dropping this will not wait.
    bool finished() const { return m_finished->load(std::memory_order_acquire); }

    // Waits for the join until `deadline`: true when it is done; otherwise the stop thread is left
    // behind, still joining. UI thread, at teardown.
    bool finish_until(std::chrono::steady_clock::time_point deadline) {
        return m_thread.join_until(deadline);
    }

  private:
    base::WorkerHandle m_thread;
    std::shared_ptr<std::atomic<bool>> m_finished;
};

// Asks the worker to end and hands its join to a new RigStopper, appended to `stoppers`; returns
// at once. When no thread can be started the worker is joined here. UI thread.
void stop_rig_worker(RigHandle& handle, std::vector<RigStopper>& stoppers);

// Drops the stoppers whose join is done. UI thread, once per frame.
void release_finished_rig_stoppers(std::vector<RigStopper>& stoppers);

}  // namespace tessaron::app
