/*
 * Starts the rig worker thread and ends it in one of two ways: by waiting up to a deadline, or by
 * handing the join to a stop thread so the caller need not wait. The handle, the worker's setup
 * and the callbacks share the command channel and the status slot through shared pointers. Closing
 * the channel is the request to end and comes before any join.
 */
#include "worker/rig/rig_handle.hpp"

#include <atomic>

namespace tessaron::app {

RigHandle start_rig_worker(RigWorkerSetup setup) {
    auto commands = std::make_shared<base::Channel<RigCommand>>();
    auto status = std::make_shared<base::Slot<RigStatus>>();
    setup.commands = commands;
    setup.status = status;
    // The callbacks hold their own references to the channel and the slot, so they stay usable
    // after the handle has dropped its own.
    base::WorkerSpec spec{"tessaron-rig", std::make_shared<std::atomic<bool>>(false),
                          [commands] { commands->close(); }, [status] { status->mark_unavailable(); }};
    auto worker = base::WorkerHandle::start(
        std::move(spec), [setup = std::move(setup)]() mutable { run_rig_worker(std::move(setup)); });
    RigHandle handle{commands, status};
    if (worker) {
        handle.worker.emplace(std::move(*worker));
    } else {
        (void)status->lock([](RigStatus& held) {
            held.reading.reset();
            held.error = AppError::state_unavailable("rig control");
            held.state = RigState::Failed;
        });
    }
    return handle;
}

bool end_rig_worker(RigHandle& handle, std::chrono::steady_clock::time_point deadline) {
    if (handle.commands) {
        handle.commands->close();
        handle.commands.reset();
    }
    // A handle without a worker counts as ended, so calling this again or after a hand-off is
    // harmless.
    return !handle.worker || handle.worker->join_until(deadline);
}

void stop_rig_worker(RigHandle& handle, std::vector<RigStopper>& stoppers) {
    if (handle.commands) {
        handle.commands->close();
        handle.commands.reset();
    }
    if (!handle.worker) {
        return;
    }
    // Shared so that the stop thread's function can hold the worker too. This also keeps the
    // worker alive in this scope should the thread not start.
    auto worker = std::make_shared<base::WorkerHandle>(std::move(*handle.worker));
    handle.worker.reset();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    base::WorkerSpec spec{"tessaron-rig-stop", std::make_shared<std::atomic<bool>>(false), {}, [finished] {
                              finished->store(true, std::memory_order_release);
                          }};
    auto thread = base::WorkerHandle::start(std::move(spec), [worker, finished] {
        worker->join();
        // Set only after the join; the release order pairs with the acquire load in
        // RigStopper::finished.
        finished->store(true, std::memory_order_release);
    });
    if (thread) {
        stoppers.emplace_back(std::move(*thread), std::move(finished));
    }
    // Without a thread for the join, the last holder of the worker joins it here, on the caller.
}

void release_finished_rig_stoppers(std::vector<RigStopper>& stoppers) {
    // A stopper that is not finished has to stay, since dropping it would block the caller on the
    // join.
    std::erase_if(stoppers, [](const RigStopper& stopper) { return stopper.finished(); });
}

}  // namespace tessaron::app
