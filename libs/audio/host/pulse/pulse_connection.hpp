// One connection to a PulseAudio server: a threaded main loop and a context, shared by the host,
// its devices and its streams. Every call into libpulse happens under the loop's lock; callbacks
// run on the loop's thread with that lock held.
#pragma once

#include "audio/host/host.hpp"

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string_view>

namespace tessaron::audio::host {

// The loop's thread, named so in the kernel, and the name its failures are written under.
inline constexpr std::string_view PULSE_LOOP_THREAD_NAME = "tessaron-sstv-pulse";

// The error of a server that did not answer within `limit`.
HostError no_answer_error(std::chrono::milliseconds limit);

// A libpulse error code as a layer error, with libpulse's text as its message.
HostError pulse_error(int error);

class PulseConnection {
  public:
    // Connects to the default server without spawning one; fails when it has not answered
    // within `deadline`. Every later request waits at most `answer_deadline`. Any thread but the loop's.
    [[nodiscard]] static std::expected<std::shared_ptr<PulseConnection>, HostError> connect(
        std::chrono::milliseconds deadline, std::chrono::milliseconds answer_deadline);

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;
    ~PulseConnection();

    // Holds the loop's lock for a scope.
    class Lock {
      public:
        explicit Lock(const PulseConnection& connection) : m_mainloop(connection.m_mainloop) {
            pa_threaded_mainloop_lock(m_mainloop);
        }
        ~Lock() { pa_threaded_mainloop_unlock(m_mainloop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        pa_threaded_mainloop* m_mainloop;
    };

    pa_context* context() const { return m_context; }
    // The longest a request on this connection waits for the server's answer.
    std::chrono::milliseconds answer_deadline() const { return m_answer_deadline; }

    // Under the lock: sleeps until `settled` holds, rechecked whenever a callback signals, or until
    // `limit` has passed; false then. Never on the loop's thread.
    bool wait_until(const std::function<bool()>& settled, std::chrono::milliseconds limit) const;
    // From a callback: wakes every waiter.
    void signal() const { pa_threaded_mainloop_signal(m_mainloop, 0); }

    // Under the lock: waits until `operation` is done or cancelled (the server went away), at most
    // answer_deadline() (it is cancelled then), and releases it. The error is the server's
    // (last_error), also for a null operation, or no_answer_error.
    [[nodiscard]] std::expected<void, HostError> finish(pa_operation* operation) const;

    bool ready() const { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }
    // Under the lock: why the last request failed; HostNotAvailable once the server is gone.
    HostError last_error() const;

  private:
    explicit PulseConnection(std::chrono::milliseconds answer_deadline)
        : m_answer_deadline(answer_deadline) {}

    static void on_context_state(pa_context* context, void* userdata);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    bool m_started = false;
    std::chrono::milliseconds m_answer_deadline;
};

}  // namespace tessaron::audio::host
