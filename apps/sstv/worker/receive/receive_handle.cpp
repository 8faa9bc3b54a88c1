#include "worker/receive/receive_handle.hpp"

#include <string>
#include <utility>

namespace tessaron::app {
namespace {

ReceiveSnapshot unavailable_snapshot() {
    ReceiveSnapshot snapshot = empty_receive_snapshot();
    snapshot.error = AppError::state_unavailable("reception");
    return snapshot;
}

// A broken invariant ends reception, never the program: the application finds reception
// unavailable.
void mark_reception_broken(ReceiveStatusSlot& slot) noexcept {
    try {
        publish_snapshot(slot, unavailable_snapshot());
    } catch (...) {
        // Out of memory as well: marking the slot below still tells the application.
    }
    slot.contents.mark_unavailable();
}

}  // namespace

ReceiveHandle ReceiveHandle::start(audio::CaptureReader reader, std::uint32_t sample_rate,
                                   const ReceiveStartOptions& options, std::optional<RepaintRequest> repaint,
                                   ReceiveThreadBody body) {
    ReceiveHandle handle;
    handle.m_hold = std::make_shared<std::atomic<bool>>(false);
    handle.m_options = std::make_shared<ReceiveOptions>(options.slant, options.vis_restart,
                                                        options.vis_strict, options.mode);
    handle.m_slot = std::make_shared<ReceiveStatusSlot>(std::move(repaint));
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto environment = std::make_shared<ReceiveEnvironment>(ReceiveEnvironment{
        std::move(reader), sample_rate, handle.m_slot, stop, handle.m_hold, handle.m_options});
    auto started = base::WorkerHandle::start(
        base::WorkerSpec{.name = std::string(RECEIVE_THREAD_NAME),
                         .stop = std::move(stop),
                         .wake = {},
                         .on_failure = [slot = handle.m_slot] { mark_reception_broken(*slot); }},
        [environment, body = std::move(body)] { body(std::move(*environment)); });
    if (started) {
        handle.m_worker.emplace(std::move(*started));
    } else {
        publish_snapshot(*handle.m_slot, unavailable_snapshot());
    }
    return handle;
}

}  // namespace tessaron::app
