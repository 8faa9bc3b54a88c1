#include "audio/host/pulse/pulse_connection.hpp"

#include "base/thread_name.hpp"

#include <pulse/error.h>
#include <pulse/rtclock.h>

#include <string>

#if defined(__SANITIZE_THREAD__)
// libpulse is not instrumented and hands its own objects between its threads through atomics that
// ThreadSanitizer cannot see, so it takes libpulse allocating, freeing or locking such an object
// for a race. Reports are dropped only when libpulse's own allocator or mutex wrapper made the
// access; the program's callbacks are never called from those, so their races are still reported.
// The ALSA pulse plugin drives libpulse from the stream's thread as well, and libpulse then also
// copies its recycled packet buffers in its packet and channel readers.
extern "C" const char* __tsan_default_suppressions() {
    return "race:pa_mutex_\n"
           "race:pa_xmalloc\n"
           "race:pa_xfree\n"
           "race:pa_xrealloc\n"
           "race:pa_xstrdup\n"
           "race:pa_packet_new_data\n"
           "race:pa_srbchannel_read\n"
           "race:pa_iochannel_read_with_ancil_data\n";
}
#endif

namespace tessaron::audio::host {
namespace {

StreamFaultKind fault_kind(int error) {
    switch (error) {
        case PA_ERR_ACCESS:
        case PA_ERR_AUTHKEY:
            return StreamFaultKind::PermissionDenied;
        case PA_ERR_INVALID:
            return StreamFaultKind::InvalidArgument;
        case PA_ERR_NOENTITY:
        case PA_ERR_KILLED:
            return StreamFaultKind::DeviceNotAvailable;
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_CONNECTIONTERMINATED:
        case PA_ERR_INVALIDSERVER:
        case PA_ERR_TIMEOUT:
        case PA_ERR_VERSION:
            return StreamFaultKind::HostNotAvailable;
        case PA_ERR_NOTSUPPORTED:
        case PA_ERR_NOTIMPLEMENTED:
            return StreamFaultKind::OperationNotSupported;
        case PA_ERR_BUSY:
            return StreamFaultKind::DeviceBusy;
        case PA_ERR_TOOLARGE:
            return StreamFaultKind::ResourceLimit;
        default:
            return StreamFaultKind::UnclassifiedBackend;
    }
}

// A deadline's state, touched by the timer callback and the waiting thread under the lock.
struct Deadline {
    const PulseConnection* connection;
    bool passed = false;
};

void on_deadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* deadline = static_cast<Deadline*>(userdata);
    deadline->passed = true;
    deadline->connection->signal();
}

bool settled(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

}  // namespace

HostError no_answer_error(std::chrono::milliseconds limit) {
    return HostError{StreamFaultKind::HostNotAvailable,
                     "the PulseAudio server did not answer within " + std::to_string(limit.count()) + " ms"};
}

HostError pulse_error(int error) {
    return HostError{fault_kind(error), std::string(pa_strerror(error))};
}

std::expected<std::shared_ptr<PulseConnection>, HostError> PulseConnection::connect(
    std::chrono::milliseconds deadline, std::chrono::milliseconds answer_deadline) {
    std::shared_ptr<PulseConnection> connection(new PulseConnection(answer_deadline));
    connection->m_mainloop = pa_threaded_mainloop_new();
    if (connection->m_mainloop == nullptr) {
        return std::unexpected(
            HostError{StreamFaultKind::ResourceLimit, "could not create the PulseAudio main loop"});
    }
    pa_threaded_mainloop_set_name(connection->m_mainloop,
                                  base::kernel_thread_name(PULSE_LOOP_THREAD_NAME).c_str());
    connection->m_context =
        pa_context_new(pa_threaded_mainloop_get_api(connection->m_mainloop), "Tessaron SSTV");
    if (connection->m_context == nullptr) {
        return std::unexpected(
            HostError{StreamFaultKind::ResourceLimit, "could not create a PulseAudio context"});
    }
    pa_context_set_state_callback(connection->m_context, &PulseConnection::on_context_state,
                                  connection.get());
    // No automatic spawning: a missing server is reported, and the ALSA host takes over.
    if (pa_context_connect(connection->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return std::unexpected(pulse_error(pa_context_errno(connection->m_context)));
    }
    if (pa_threaded_mainloop_start(connection->m_mainloop) < 0) {
        return std::unexpected(
            HostError{StreamFaultKind::ResourceLimit, "could not start the PulseAudio main loop"});
    }
    connection->m_started = true;

    Lock lock(*connection);
    const bool answered = connection->wait_until(
        [&] { return settled(pa_context_get_state(connection->m_context)); }, deadline);
    if (connection->ready()) {
        return connection;
    }
    if (!answered) {
        return std::unexpected(no_answer_error(deadline));
    }
    return std::unexpected(pulse_error(pa_context_errno(connection->m_context)));
}

PulseConnection::~PulseConnection() {
    if (m_started) {
        {
            Lock lock(*this);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
        }
        pa_threaded_mainloop_stop(m_mainloop);
    }
    if (m_context != nullptr) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_unref(m_context);
    }
    if (m_mainloop != nullptr) {
        pa_threaded_mainloop_free(m_mainloop);
    }
}

void PulseConnection::on_context_state(pa_context*, void* userdata) {
    static_cast<PulseConnection*>(userdata)->signal();
}

bool PulseConnection::wait_until(const std::function<bool()>& settled,
                                 std::chrono::milliseconds limit) const {
    if (settled()) {
        return true;
    }
    Deadline deadline{this};
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
    pa_time_event* timer = pa_context_rttime_new(m_context, pa_rtclock_now() + static_cast<pa_usec_t>(micros),
                                                 &on_deadline, &deadline);
    if (timer == nullptr) {
        return false;  // no timer, no wait: an unbounded one is what this is here to prevent
    }
    bool reached = false;
    while (!(reached = settled()) && !deadline.passed) {
        pa_threaded_mainloop_wait(m_mainloop);
    }
    pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
    return reached;
}

std::expected<void, HostError> PulseConnection::finish(pa_operation* operation) const {
    if (operation == nullptr) {
        return std::unexpected(last_error());
    }
    const bool answered = wait_until(
        [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, m_answer_deadline);
    if (!answered) {
        // Its callback, and the caller's state it points to, must never run after this returns.
        pa_operation_cancel(operation);
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    if (!answered) {
        return std::unexpected(no_answer_error(m_answer_deadline));
    }
    if (!done) {
        return std::unexpected(last_error());
    }
    return {};
}

HostError PulseConnection::last_error() const {
    if (!ready()) {
        return HostError{StreamFaultKind::HostNotAvailable,
                         "the connection to the PulseAudio server was lost"};
    }
    return pulse_error(pa_context_errno(m_context));
}

}  // namespace tessaron::audio::host
