/*
 * Passes the newest request between threads through one mutex-guarded optional, with a condition
 * variable to end the wait.
 */
#include "worker/compose/compose_mailbox.hpp"

#include <utility>

namespace tessaron::app {

void ComposeMailbox::post(ComposeRequest request) {
    {
        std::lock_guard guard(m_mutex);
        m_request = std::move(request);
    }
    m_wake.notify_one();
}

void ComposeMailbox::wake() {
    // Taking the lock orders this wake-up after the worker's last look at the flag.
    { std::lock_guard guard(m_mutex); }
    m_wake.notify_one();
}

std::optional<ComposeRequest> ComposeMailbox::wait_for_request() {
    std::unique_lock guard(m_mutex);
    m_wake.wait(guard, [this] { return m_request.has_value() || m_shutdown.load(); });
    if (m_shutdown.load()) {
        return std::nullopt;
    }
    // The exchange leaves the mailbox empty; a moved-from optional would still hold a value, and
    // the next wait would return at once with a hollow request.
    return std::exchange(m_request, std::nullopt);
}

std::optional<ComposeRequest> ComposeMailbox::take_waiting() {
    std::lock_guard guard(m_mutex);
    return std::exchange(m_request, std::nullopt);
}

}  // namespace tessaron::app
