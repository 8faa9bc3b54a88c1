#include "worker/rig/rig_worker.hpp"

#include "base/saturating.hpp"
#include "process/log.hpp"
#include "storage/text_file.hpp"
#include "worker/rig/built_in_rig_script.hpp"
#include "worker/rig/rig_script_thread.hpp"
#include "worker/rig/rig_unkey.hpp"
#include "worker/rig/rigctld_connection.hpp"

#include <limits>

namespace tessaron::app {
namespace {

// The worker's end after a fatal failure: Failed, with `error`.
void show_failed(base::Slot<RigStatus>& status, const RigScriptError& error) {
    (void)status.lock([&](RigStatus& held) {
        held.state = RigState::Failed;
        held.error = AppError::rig_script(error);
    });
}

// Beyond this a wait deadline may overflow the clock: wait for a command without one.
constexpr std::chrono::hours LONGEST_TIMED_WAIT{24 * 365};

using Step = std::expected<void, RigScriptError>;

class RigWorker {
  public:
    RigWorker(RigWorkerSetup& setup, RigScriptThread& script) : m_setup(setup), m_script(script) {}

    // Loads the script and calls its open; false after a fatal failure.
    bool open(std::string_view text) {
        const RigTimings& timings = m_setup.timings;
        // Connecting one port may take a look-up, two connects and two transactions, as when the
        // daemon drops the first connection.
        const auto connecting =
            static_cast<RigClock::rep>(m_setup.ports.size()) *
            (timings.rigctld.resolve + 2 * (timings.rigctld.wait + timings.rigctld.transaction) +
             RIGCTLD_REOPEN_PAUSE);
        const Step loaded = m_script.load(std::string(text), m_setup.ports, m_setup.band_plan,
                                          give_up_after(RigClock::now(), stuck_after() + connecting));
        if (!loaded) {
            fail(loaded.error());
            return false;
        }
        const Step opened = call(RigFunction::Open, {});
        if (!opened) {
            fail(opened.error());
            return false;
        }
        if (!settle(RigFunction::Open, opened)) {
            return false;
        }
        set_state(RigState::Receiving);
        return true;
    }

    void run() {
        for (;;) {
            const auto command = next_command();
            if (command) {
                if (!handle(*command)) {
                    return;
                }
                continue;
            }
            if (m_setup.commands->finished()) {
                close();
                return;
            }
            if (m_setup.poll_interval && !m_keyed && !settle(RigFunction::PollFrequency, poll())) {
                return;
            }
        }
    }

    // However the worker ends: the script host is dropped with its Lua state and connections
    // (within the bound of a call), a rig that may still be keyed is released on fresh
    // connections, and only then is the final state shown.
    void finish() {
        close_script();
        if (!m_failure && m_script.possibly_keyed()) {
            fail(RigScriptError::script(std::string(KEYED_OUTSIDE_A_TRANSMISSION)));
        }
        if (m_possibly_keyed || m_script.possibly_keyed()) {
            unkey_on_fresh_connections(m_setup.ports, m_setup.timings.rigctld);
        }
        if (m_failure) {
            show_failed(*m_setup.status, *m_failure);
        } else {
            set_state(RigState::Disconnected);
        }
    }

  private:
    std::optional<RigCommand> next_command() {
        const std::chrono::nanoseconds wait = m_setup.poll_interval && !m_keyed
                                                  ? *m_setup.poll_interval
                                                  : std::chrono::nanoseconds(RIG_IDLE_WAIT);
        if (wait > LONGEST_TIMED_WAIT) {
            return m_setup.commands->receive();
        }
        return m_setup.commands->receive_for(wait);
    }

    // Carries out one command; false when the worker has to end.
    bool handle(const RigCommand& command) {
        switch (command.kind) {
            case RigCommandKind::Key:
                return key();
            case RigCommandKind::Unkey:
                return unkey();
            case RigCommandKind::SetFrequency: {
                if (m_keyed) {
                    return true;
                }
                constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
                const auto hertz = static_cast<std::int64_t>(std::min(command.frequency, largest));
                return call_then_poll(RigFunction::SetFrequency, hertz);
            }
            case RigCommandKind::ChangeBand: {
                const Band* band = m_keyed ? nullptr : band_named(*m_setup.band_plan, command.band);
                if (band == nullptr) {
                    return true;
                }
                return call_then_poll(RigFunction::ChangeBand, band);
            }
        }
        return true;
    }

    bool key() {
        m_possibly_keyed = true;
        const Step keyed = call(RigFunction::Transmit, {});
        // Keying is what transmit is for; one that failed leaves no transmission running.
        m_keyed = m_keyed || keyed.has_value();
        if (!settle(RigFunction::Transmit, keyed)) {
            return false;
        }
        if (keyed) {
            pause(m_setup.lead_in);
            set_state(RigState::Transmitting);
        }
        return true;
    }

    bool unkey() {
        pause(m_setup.tail);
        set_state(RigState::Receiving);
        m_keyed = false;
        const Step released = call(RigFunction::Receive, {});
        if (!settle(RigFunction::Receive, released)) {
            return false;
        }
        m_possibly_keyed = m_possibly_keyed && !released;
        return true;
    }

    void close() {
        // A transmitter is never left keyed, even though the built-in script has no close.
        if (m_possibly_keyed && !unkey()) {
            return;
        }
        const Step closed = call(RigFunction::Close, {});
        if (m_script.possibly_keyed()) {
            (void)settle(RigFunction::Close, closed);
        } else if (!closed) {
            publish_rig_status(*m_setup.status, AppError::rig_script(closed.error()));
        }
    }

    // Drops the script host, its Lua state and its connections, within the bound of a call.
    void close_script() {
        if (m_script.stuck()) {
            return;  // left behind already, with its error shown
        }
        if (const Step closed = m_script.close(give_up_after(RigClock::now(), stuck_after())); !closed) {
            publish_rig_status(*m_setup.status, AppError::rig_script(closed.error()));
        }
    }

    [[nodiscard]] Step poll() {
        return m_script.poll(*m_setup.status, give_up_after(RigClock::now(), stuck_after()));
    }

    [[nodiscard]] Step call(RigFunction function, RigCallArgument argument) {
        return m_script.call(function, argument, give_up_after(RigClock::now(), stuck_after()));
    }

    // A call that polls after it succeeded.
    bool call_then_poll(RigFunction function, RigCallArgument argument) {
        return settle(function, call(function, argument)) && settle(RigFunction::PollFrequency, poll());
    }

    // After a script step: false when the worker has to end. A failure is stored, and ends the
    // worker once a port has broken, the script is stuck, or a release after a Key failed. A rig
    // that may be keyed while no transmission runs ends it too, with the step's own error or,
    // after a step that succeeded, with that fault.
    bool settle(RigFunction function, const Step& result) {
        const bool keyed_outside = !m_keyed && m_script.possibly_keyed();
        const bool failed_release = function == RigFunction::Receive && m_possibly_keyed;
        if (!result && !keyed_outside && !failed_release && !m_script.stuck() && !m_script.ports_broken()) {
            publish_rig_status(*m_setup.status, AppError::rig_script(result.error()));
            return true;
        }
        if (result && !keyed_outside) {
            return true;
        }
        const RigScriptError error = result ? RigScriptError::call(rig_function_name(function),
                                                                   std::string(KEYED_OUTSIDE_A_TRANSMISSION))
                                            : result.error();
        if (keyed_outside) {
            write_log(to_string(error) + "; releasing the transmitter");
        }
        fail(error);
        return false;
    }

    // A fatal failure: shown at once, so that the application stops sending while the rig is
    // released; Failed follows once the worker has ended.
    void fail(const RigScriptError& error) {
        if (!m_failure) {
            m_failure = error;
        }
        publish_rig_status(*m_setup.status, AppError::rig_script(error));
    }

    // How long a step may take before it counts as stuck: its deadline, one rigctld transaction
    // that the hook cannot interrupt, and the grace.
    RigClock::duration stuck_after() const {
        const RigTimings& timings = m_setup.timings;
        return timings.call_deadline + timings.rigctld.transaction + timings.grace;
    }

    // When to stop waiting for a script step that started at `started`: after `allowed`; once an
    // Unkey waits, as soon as the step has had its deadline and the grace; once closing, when the
    // close bound has passed.
    RigScriptThread::GiveUp give_up_after(RigClock::time_point started, RigClock::duration allowed) {
        return [this, started, allowed] {
            const auto now = RigClock::now();
            const std::optional<RigClock::time_point> closing_by = closing_deadline();
            if (now - started >= allowed || (closing_by && now >= *closing_by)) {
                return true;
            }
            const bool awaited = m_setup.commands->any_waiting(
                [](const RigCommand& command) { return command.kind == RigCommandKind::Unkey; });
            return awaited && now - started >= m_setup.timings.call_deadline + m_setup.timings.grace;
        };
    }

    // The close bound, counted from when the worker first saw the channel closed. From a grace
    // before it, the hook ends whatever call runs, so that a loop it can stop is told as one that
    // ran for too long rather than given up on as stuck.
    std::optional<RigClock::time_point> closing_deadline() {
        if (!m_closing_by && m_setup.commands->closed()) {
            m_closing_by = RigClock::now() + m_setup.timings.close_bound;
            m_script.cut_calls_at(*m_closing_by - m_setup.timings.grace);
        }
        return m_closing_by;
    }

    void set_state(RigState state) {
        (void)m_setup.status->lock([state](RigStatus& status) { status.state = state; });
    }

    // A lead-in or a tail: cut short once the channel is closed, as the program is then closing
    // or rig control is being switched off.
    void pause(std::chrono::nanoseconds duration) {
        if (duration.count() > 0) {
            (void)m_setup.commands->wait_closed_for(duration);
        }
    }

    RigWorkerSetup& m_setup;
    RigScriptThread& m_script;
    std::optional<RigClock::time_point> m_closing_by;
    std::optional<RigScriptError> m_failure;  // what ends the worker in Failed
    bool m_keyed = false;                     // a transmission runs
    bool m_possibly_keyed = false;            // Key was sent and no Unkey has succeeded since
};

}  // namespace

std::chrono::nanoseconds rig_seconds(double seconds) {
    if (!(seconds > 0.0)) {
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::nanoseconds(base::saturating_round<std::int64_t>(seconds * 1e9));
}

std::optional<std::chrono::nanoseconds> rig_poll_interval(double seconds) {
    if (!(seconds > 0.0)) {
        return std::nullopt;
    }
    return rig_seconds(seconds);
}

void publish_rig_status(base::Slot<RigStatus>& status, AppError error) {
    (void)status.lock([&](RigStatus& held) { held.error = std::move(error); });
}

void run_rig_worker(RigWorkerSetup setup) {
    const std::filesystem::path path = setup.config_directory / "rigcontrol.lua";
    const auto text = read_text_file(path);
    auto script = RigScriptThread::start(
        RigScriptLimits{.call_deadline = setup.timings.call_deadline, .rigctld = setup.timings.rigctld});
    if (!text || !script) {
        show_failed(*setup.status, !text ? RigScriptError::read(path.string(), to_string(text.error()))
                                         : std::move(script.error()));
        return;
    }
    RigWorker worker(setup, *script);
    if (worker.open(*text ? std::string_view(**text) : BUILT_IN_RIG_SCRIPT)) {
        worker.run();
    }
    worker.finish();
}

}  // namespace tessaron::app
