#include "worker/rig/rig_worker.hpp"

#include "base/saturating.hpp"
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

// A call that has not returned once its deadline and one more rigctld transaction have passed is
// stuck in something the deadline cannot stop.
constexpr RigClock::duration STUCK_AFTER =
    SCRIPT_CALL_DEADLINE + RIGCTLD_TRANSACTION_LIMIT + std::chrono::seconds(1);
// What connecting one port may take: two connects and two transactions, as when the daemon drops
// the first connection.
constexpr RigClock::duration PORT_CONNECT_ALLOWANCE =
    2 * (RIGCTLD_TIMEOUT + RIGCTLD_TRANSACTION_LIMIT) + RIGCTLD_REOPEN_PAUSE;

class RigWorker {
  public:
    RigWorker(RigWorkerSetup& setup, RigScriptThread& script) : m_setup(setup), m_script(script) {}

    // Loads the script and calls its open; false after a fatal failure, which is published.
    bool open(std::string_view text) {
        const auto connecting = static_cast<RigClock::rep>(m_setup.ports.size()) * PORT_CONNECT_ALLOWANCE;
        const auto loaded = m_script.load(std::string(text), m_setup.ports, m_setup.band_plan,
                                          give_up_after(RigClock::now(), STUCK_AFTER + connecting));
        const auto opened = loaded ? call(RigFunction::Open, {}) : loaded;
        if (!opened) {
            end_failed(opened.error());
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
            if (m_setup.poll_interval && !m_keyed && !succeeded(poll())) {
                return;
            }
        }
    }

    // Drops the script host, its Lua state and its connections, within the bound of a call.
    void close_script() {
        if (m_script.stuck()) {
            return;  // left behind already, with its error shown
        }
        if (const auto closed = m_script.close(give_up_after(RigClock::now(), STUCK_AFTER)); !closed) {
            publish_rig_status(*m_setup.status, AppError::rig_script(closed.error()));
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
        const auto keyed = call(RigFunction::Transmit, {});
        if (!keyed) {
            return succeeded(keyed);
        }
        pause(m_setup.lead_in);
        m_keyed = true;
        set_state(RigState::Transmitting);
        return true;
    }

    // After a Key, a failed release is fatal: the rig may still transmit, so the worker ends,
    // releasing it once more on a fresh connection.
    bool unkey() {
        pause(m_setup.tail);
        set_state(RigState::Receiving);
        m_keyed = false;
        const auto released = call(RigFunction::Receive, {});
        if (!released && m_possibly_keyed) {
            end_failed(released.error());
            return false;
        }
        m_possibly_keyed = false;
        return succeeded(released);
    }

    void close() {
        // A transmitter is never left keyed, even though the built-in script has no close.
        if (m_possibly_keyed && !unkey()) {
            return;
        }
        const auto closed = call(RigFunction::Close, {});
        if (!closed) {
            publish_rig_status(*m_setup.status, AppError::rig_script(closed.error()));
        }
        set_state(RigState::Disconnected);
    }

    std::expected<void, RigScriptError> poll() {
        return m_script.poll(*m_setup.status, give_up_after(RigClock::now(), STUCK_AFTER));
    }

    std::expected<void, RigScriptError> call(RigFunction function, RigCallArgument argument) {
        return m_script.call(function, argument, give_up_after(RigClock::now(), STUCK_AFTER));
    }

    // A call that polls after it succeeded.
    bool call_then_poll(RigFunction function, RigCallArgument argument) {
        const auto called = call(function, argument);
        return succeeded(called ? poll() : called);
    }

    // The error path: the failure is stored, and ends the worker once a port has broken or the
    // script is stuck.
    bool succeeded(const std::expected<void, RigScriptError>& result) {
        if (result) {
            return true;
        }
        if (m_script.stuck() || m_script.ports_broken()) {
            end_failed(result.error());
            return false;
        }
        publish_rig_status(*m_setup.status, AppError::rig_script(result.error()));
        return true;
    }

    // The fatal end: a rig that may be keyed is released first, with the error already shown so
    // that the application stops sending meanwhile; then Failed is shown with `error`.
    void end_failed(const RigScriptError& error) {
        if (m_possibly_keyed) {
            publish_rig_status(*m_setup.status, AppError::rig_script(error));
            unkey_on_fresh_connections(m_setup.ports);
        }
        show_failed(*m_setup.status, error);
    }

    // When to stop waiting for a script step that started at `started`: after `allowed`; once an
    // Unkey waits or the channel is closed, as soon as the step has had its deadline; once
    // closing, when the close bound has passed.
    RigScriptThread::GiveUp give_up_after(RigClock::time_point started, RigClock::duration allowed) {
        return [this, started, allowed] {
            const auto now = RigClock::now();
            const std::optional<RigClock::time_point> closing_by = closing_deadline();
            if (now - started >= allowed || (closing_by && now >= *closing_by)) {
                return true;
            }
            const bool awaited = closing_by || m_setup.commands->any_waiting([](const RigCommand& command) {
                return command.kind == RigCommandKind::Unkey;
            });
            return awaited && now - started >= SCRIPT_CALL_DEADLINE;
        };
    }

    // The close bound, counted from when the worker first saw the channel closed.
    std::optional<RigClock::time_point> closing_deadline() {
        if (!m_closing_by && m_setup.commands->closed()) {
            m_closing_by = RigClock::now() + RIG_CLOSE_BOUND;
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
    bool m_keyed = false;
    bool m_possibly_keyed = false;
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
    auto script = RigScriptThread::start();
    if (!text || !script) {
        show_failed(*setup.status,
                    !text ? RigScriptError::read(path.string(), text.error()) : std::move(script.error()));
        return;
    }
    RigWorker worker(setup, *script);
    if (worker.open(*text ? std::string_view(**text) : BUILT_IN_RIG_SCRIPT)) {
        worker.run();
    }
    worker.close_script();
}

}  // namespace tessaron::app
