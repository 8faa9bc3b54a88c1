#include "worker/compose/compose_worker.hpp"

#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "worker/compose/compose_frame.hpp"

namespace tessaron::app {
namespace {

constexpr const char* THREAD_NAME = "tessaron-sstv-compose";

// A composition that runs out of memory (a stock picture near the decode limit on a small machine)
// fails like any other instead of ending the thread.
ComposeResult compose_or_fail(const ComposeRequest& request, ComposeWorkerState& state) {
    try {
        return compose_frame(request, state);
    } catch (const std::bad_alloc&) {
        return {std::unexpected(std::string("not enough memory to compose the frame")), request.generation};
    }
}

}  // namespace

void compose_worker(ComposeMailbox& mailbox, ComposeResultSlot& results) {
    ComposeWorkerState state;
    while (std::optional<ComposeRequest> request = mailbox.wait_for_request()) {
        ComposeResult result = compose_or_fail(*request, state);
        // An unavailable slot drops this one result; the loop goes on.
        (void)results.lock([&](std::optional<ComposeResult>& held) { held = std::move(result); });
    }
}

ComposeState start_compose_worker(ComposeThreadBody body) {
    ComposeState state;
    // The handle's stop flag is the mailbox's own shutdown flag, shared with the mailbox.
    std::shared_ptr<std::atomic<bool>> shutdown(state.mailbox, &state.mailbox->shutdown_flag());
    base::WorkerSpec spec{THREAD_NAME, std::move(shutdown), [mailbox = state.mailbox] { mailbox->wake(); },
                          [results = state.results] { results->mark_unavailable(); }};
    auto worker =
        base::WorkerHandle::start(std::move(spec), [body = std::move(body), mailbox = state.mailbox,
                                                    results = state.results] { body(*mailbox, *results); });
    if (worker) {
        state.worker.emplace(std::move(*worker));
    }
    return state;
}

}  // namespace tessaron::app
