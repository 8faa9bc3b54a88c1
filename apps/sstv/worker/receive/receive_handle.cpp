/*
 * Starts the receive thread and connects it to its handle through shared controls, a stop flag and
 * a status slot. The thread gets its environment by move and publishes snapshots to the slot,
 * which the handle reads. A thread that cannot start, or a body that throws, leads to the same
 * unavailable snapshot, so the application learns of both in one way.
 */
#include "worker/receive/receive_handle.hpp"

#include "process/log.hpp"
#include "sstv_rx/session/receive_session_loop.hpp"

#include <string>
#include <utility>

namespace tessaron::app {
namespace {

// The empty snapshot carrying "reception state is unavailable", told to the log as well.
void publish_unavailable(rx::ReceiveStatusSlot& slot) {
    rx::ReceiveSnapshot snapshot = rx::empty_receive_snapshot();
    snapshot.error = rx::ReceiveError::unavailable();
    // Logged before the snapshot is moved into the slot, as the error is read from it.
    write_log(rx::failure_log_line(*snapshot.error));
    rx::publish_snapshot(slot, std::move(snapshot));
}

// A broken invariant ends reception, never the program: the application finds reception
// unavailable.
void mark_reception_broken(rx::ReceiveStatusSlot& slot) noexcept {
    try {
        publish_unavailable(slot);
    } catch (...) {
        // Out of memory as well: marking the slot below still tells the application.
    }
    // Outside the try block, so the slot is marked whether or not the snapshot could be published.
    slot.contents.mark_unavailable();
}

}  // namespace

ReceiveHandle ReceiveHandle::start(audio::CaptureReader reader, std::uint32_t sample_rate,
                                   const rx::ReceiveSettings& settings, bool held,
                                   std::optional<rx::RepaintRequest> repaint, ReceiveThreadBody body) {
    ReceiveHandle handle;
    handle.m_controls = std::make_shared<rx::ReceiveControls>(settings, held);
    handle.m_slot = std::make_shared<rx::ReceiveStatusSlot>(std::move(repaint));
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The environment copies the stop flag here, before the flag is moved into the worker's spec
    // below; in the other order it would hold a null pointer.
    auto environment = std::make_shared<ReceiveEnvironment>(
        ReceiveEnvironment{std::move(reader), sample_rate, handle.m_slot, stop, handle.m_controls});
    auto started = base::WorkerHandle::start(
        base::WorkerSpec{.name = std::string(RECEIVE_THREAD_NAME),
                         .stop = std::move(stop),
                         .wake = {},
                         .on_failure = [slot = handle.m_slot] { mark_reception_broken(*slot); }},
        [environment, body = std::move(body)] { body(std::move(*environment)); });
    // The body receives the environment by value, so the capture reader goes when the body
    // returns, even if the lambda lives longer.
    if (started) {
        handle.m_worker.emplace(std::move(*started));
    } else {
        publish_unavailable(*handle.m_slot);
    }
    return handle;
}

std::optional<rx::ReceiveSnapshot> ReceiveHandle::join() {
    // Joining first means the thread can no longer publish, so the take below sees its last
    // snapshot.
    if (m_worker) {
        m_worker->join();
    }
    auto taken = rx::take_receive_snapshot(*m_slot);
    return taken ? std::move(*taken) : std::nullopt;
}

void receive_thread_main(ReceiveEnvironment environment) {
    rx::SteadyReceiveClock clock;
    rx::receive_session_loop(environment.reader, environment.sample_rate, *environment.slot,
                             *environment.stop, *environment.controls, clock, write_log);
}

}  // namespace tessaron::app
