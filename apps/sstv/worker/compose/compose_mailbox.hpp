// The single-entry mailbox between the UI thread and the compose thread: at most one waiting
// request, a newer one replacing it, and the shutdown flag. Each change is followed by a wake-up
// that takes the lock, and the worker reads both under the lock, so no wake-up is lost.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "worker/compose/compose_request.hpp"

namespace tessaron::app {

class ComposeMailbox {
  public:
    ComposeMailbox() = default;
    ComposeMailbox(const ComposeMailbox&) = delete;
    ComposeMailbox& operator=(const ComposeMailbox&) = delete;

    // Drops any request still waiting, stores `request` and wakes the worker. UI thread.
    void post(ComposeRequest request);

    // Wakes the worker so that it looks at the shutdown flag again, after the worker handle has set
    // it. Any thread.
    void wake();

    // Waits until a request waits or shutdown is set, and takes the request out; nothing once
    // shutdown is set, even with a request waiting. Compose thread.
    std::optional<ComposeRequest> wait_for_request();

    // The request waiting now, taken out without waiting: how tests look into the mailbox.
    std::optional<ComposeRequest> take_waiting();

    // The flag the worker handle sets to stop the compose thread; a request still waiting then is
    // never composed.
    std::atomic<bool>& shutdown_flag() { return m_shutdown; }

  private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<ComposeRequest> m_request;
    std::atomic<bool> m_shutdown{false};
};

}  // namespace tessaron::app
