#include "worker/receive/receive_handle.hpp"

#include "base/thread_name.hpp"

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

namespace tessaron::app {
namespace {

ReceiveSnapshot unavailable_snapshot() {
    ReceiveSnapshot snapshot = empty_receive_snapshot();
    snapshot.error = AppError::state_unavailable("reception");
    return snapshot;
}

// A broken invariant ends reception, never the program: the text goes to standard error and the
// application finds reception unavailable.
void report_broken_reception(const char* text, ReceiveStatusSlot& slot) noexcept {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(RECEIVE_THREAD_NAME.size()),
                 RECEIVE_THREAD_NAME.data(), text);
    try {
        publish_snapshot(slot, unavailable_snapshot());
    } catch (...) {
        // Out of memory as well: marking the slot below still tells the application.
    }
    slot.contents.mark_unavailable();
}

void run_receive_thread(ReceiveEnvironment environment, const ReceiveThreadBody& body) noexcept {
    const std::shared_ptr<ReceiveStatusSlot> slot = environment.slot;
    try {
        base::set_current_thread_name(RECEIVE_THREAD_NAME);
        body(std::move(environment));
    } catch (const std::exception& error) {
        report_broken_reception(error.what(), *slot);
    } catch (...) {
        report_broken_reception("unknown failure", *slot);
    }
}

}  // namespace

ReceiveHandle::ReceiveHandle(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<std::atomic<bool>> hold,
                             std::shared_ptr<ReceiveOptions> options, std::shared_ptr<ReceiveStatusSlot> slot)
    : m_stop(std::move(stop)),
      m_hold(std::move(hold)),
      m_options(std::move(options)),
      m_slot(std::move(slot)) {}

ReceiveHandle ReceiveHandle::start(audio::CaptureReader reader, std::uint32_t sample_rate,
                                   const ReceiveStartOptions& options, std::optional<RepaintRequest> repaint,
                                   ReceiveThreadBody body) {
    ReceiveHandle handle(std::make_shared<std::atomic<bool>>(false),
                         std::make_shared<std::atomic<bool>>(false),
                         std::make_shared<ReceiveOptions>(options.slant, options.vis_restart,
                                                          options.vis_strict, options.mode),
                         std::make_shared<ReceiveStatusSlot>(std::move(repaint)));
    ReceiveEnvironment environment{std::move(reader), sample_rate,   handle.m_slot,
                                   handle.m_stop,     handle.m_hold, handle.m_options};
    try {
        handle.m_thread =
            std::thread([environment = std::move(environment), body = std::move(body)]() mutable {
                run_receive_thread(std::move(environment), body);
            });
    } catch (const std::system_error&) {
        publish_snapshot(*handle.m_slot, unavailable_snapshot());
    }
    return handle;
}

ReceiveHandle& ReceiveHandle::operator=(ReceiveHandle&& other) noexcept {
    if (this != &other) {
        stop_and_join();
        m_stop = std::move(other.m_stop);
        m_hold = std::move(other.m_hold);
        m_options = std::move(other.m_options);
        m_slot = std::move(other.m_slot);
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

ReceiveHandle::~ReceiveHandle() {
    stop_and_join();
}

void ReceiveHandle::stop_and_join() {
    if (m_stop) {
        m_stop->store(true);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace tessaron::app
