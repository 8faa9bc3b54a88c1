/*
 * Runs each step of the script host (load, call, poll, close) on one job thread, while the caller
 * waits until the step is done or its give-up condition ends the wait. The steps work on a shared
 * session, and the worker reads their results from it only after a step has finished. A step that
 * is given up closes the port gate, and from then on each further step fails at once with its
 * stuck error. A load has to succeed before call or poll, since both use the script without
 * checking that there is one.
 */
#include "worker/rig/rig_script_thread.hpp"

#include "process/log.hpp"
#include "worker/rig/rigctld_connection.hpp"

#include <cstring>
#include <utility>

namespace tessaron::app {

// Everything the thread's steps use, shared so that a thread left behind still owns it.
struct RigScriptThread::Session {
    RigScriptLimits limits;
    std::optional<RigScript> script;
    // Set by a poll and passed to later calls, which put it into the script's context. Only steps
    // on the script's thread touch it.
    std::optional<std::uint64_t> last_frequency;
    base::Slot<RigStatus> polled;  // the poll's reading, copied out once the poll is done
    std::expected<void, RigScriptError> outcome;
    // A copy taken at the end of each step, so the worker can ask without touching the script
    // itself. It is false again once the script is closed.
    bool ports_broken = false;
};

namespace {

constexpr const char* THREAD_NAME = "tessaron-rig-script";

RigScriptError stuck_in(RigFunction function) {
    return RigScriptError::call(rig_function_name(function), std::string(SCRIPT_STUCK_TEXT));
}

}  // namespace

std::expected<RigScriptThread, RigScriptError> RigScriptThread::start(RigScriptLimits limits) {
    auto thread = base::JobThread::start(THREAD_NAME);
    if (!thread) {
        return std::unexpected(
            RigScriptError::script("the script's thread could not start: " + thread.error().message()));
    }
    auto session = std::make_shared<Session>();
    session->limits = std::move(limits);
    return RigScriptThread(std::move(session), std::move(*thread));
}

RigScriptThread::RigScriptThread(std::shared_ptr<Session> session, base::JobThread thread)
    : m_session(std::move(session)), m_thread(std::move(thread)) {}

// `if_stuck` is the answer both when this step is given up and when an earlier one still holds the
// thread; in the second case the step is never started.
std::expected<void, RigScriptError> RigScriptThread::run(
    std::function<std::expected<void, RigScriptError>(Session&)> step, const RigScriptError& if_stuck,
    const GiveUp& give_up) {
    if (m_thread.stuck()) {
        return std::unexpected(if_stuck);
    }
    const bool done = m_thread.run(
        [session = m_session, step = std::move(step)] {
            // Stays when the step throws, which only running out of memory does.
            session->outcome = std::unexpected(RigScriptError::script("the script host failed"));
            session->outcome = step(*session);
            session->ports_broken = session->script && session->script->ports_broken();
        },
        give_up);
    if (!done) {
        // A transaction under way is let finish, so that nothing it sends can follow what the
        // worker sends next.
        m_session->limits.gate->close(RigClock::now() + m_session->limits.rigctld.wait);
        write_log(std::string(THREAD_NAME) + " left behind: " + to_string(if_stuck));
        return std::unexpected(if_stuck);
    }
    // The step has finished, so the thread no longer writes the outcome. After a give-up it still
    // might, which is why that path returns `if_stuck` instead.
    return m_session->outcome;
}

std::expected<void, RigScriptError> RigScriptThread::load(std::string text,
                                                          std::map<std::string, std::string> ports,
                                                          std::shared_ptr<const BandPlan> band_plan,
                                                          const GiveUp& give_up) {
    return run(
        [text = std::move(text), ports = std::move(ports),
         band_plan = std::move(band_plan)](Session& session) -> std::expected<void, RigScriptError> {
            // The limits are copied, but the copy points to the same gate and cut-off, so what the
            // worker does to them reaches the ports and the hook inside the host.
            auto loaded = load_rig_script(text, ports, band_plan, session.limits);
            if (!loaded) {
                return std::unexpected(std::move(loaded.error()));
            }
            // A host from an earlier load is replaced only now, after the new one has loaded; a
            // failed load leaves it in place.
            session.script.emplace(std::move(*loaded));
            return {};
        },
        RigScriptError::script(std::string(SCRIPT_STUCK_TEXT)), give_up);
}

std::expected<void, RigScriptError> RigScriptThread::call(RigFunction function, RigCallArgument argument,
                                                          const GiveUp& give_up) {
    // The argument is copied, but a band in it is only a pointer, so the band has to outlive the
    // step, even one that is left behind.
    return run(
        [function, argument](Session& session) {
            return call_rig_function(*session.script, function, session.last_frequency, argument);
        },
        stuck_in(function), give_up);
}

std::expected<void, RigScriptError> RigScriptThread::poll(base::Slot<RigStatus>& status,
                                                          const GiveUp& give_up) {
    auto polled = run(
        [](Session& session) {
            // The poll writes to the session's own slot and not to the caller's, because a thread
            // left behind may still write long after the caller has gone on.
            return poll_rig_frequency(*session.script, session.polled, session.last_frequency);
        },
        stuck_in(RigFunction::PollFrequency), give_up);
    // A failed or abandoned poll leaves the caller's status as it was. A successful poll without a
    // reading copies the empty value and so clears it.
    if (polled) {
        auto reading = m_session->polled.lock_ignoring_poison([](RigStatus& held) { return held.reading; });
        (void)status.lock([&](RigStatus& held) { held.reading = std::move(reading); });
    }
    return polled;
}

std::expected<void, RigScriptError> RigScriptThread::close(const GiveUp& give_up) {
    return run(
        [](Session& session) -> std::expected<void, RigScriptError> {
            // Destroying the host here runs the script's finalisers on the script's thread, so one
            // that hangs holds up the caller only until it gives up.
            session.script.reset();
            return {};
        },
        RigScriptError::script(std::string(SCRIPT_STUCK_TEXT)), give_up);
}

bool RigScriptThread::ports_broken() const {
    // While the thread is stuck it may still write the session, so the flag is not read and the
    // answer is false.
    return !m_thread.stuck() && m_session->ports_broken;
}

bool RigScriptThread::possibly_keyed() const {
    return m_session->limits.gate->possibly_keyed();
}

// Does not wait for the thread as a step would, so it can also cut a call that is already running.
void RigScriptThread::cut_calls_at(RigClock::time_point at) {
    m_session->limits.cutoff->cut_at(at);
}

}  // namespace tessaron::app
