#include "worker/rig/rig_worker.hpp"

#include "base/saturating.hpp"
#include "storage/text_file.hpp"
#include "worker/rig/built_in_rig_script.hpp"
#include "worker/rig/rig_script.hpp"

#include <limits>
#include <thread>

namespace tessaron::app {
namespace {

// Beyond this a wait deadline may overflow the clock: wait for a command without one.
constexpr std::chrono::hours LONGEST_TIMED_WAIT{24 * 365};

class RigWorker {
  public:
    RigWorker(RigWorkerSetup& setup, RigScript script) : m_setup(setup), m_script(std::move(script)) {}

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
        const auto keyed = call(RigFunction::Transmit, {});
        if (!keyed) {
            return succeeded(keyed);
        }
        sleep(m_setup.lead_in);
        m_keyed = true;
        set_state(RigState::Transmitting);
        return true;
    }

    bool unkey() {
        sleep(m_setup.tail);
        set_state(RigState::Receiving);
        m_keyed = false;
        return succeeded(call(RigFunction::Receive, {}));
    }

    void close() {
        // A transmitter is never left keyed, even though the built-in script has no close.
        if (m_keyed && !unkey()) {
            return;
        }
        const auto closed = call_rig_function(m_script, RigFunction::Close, m_last_frequency);
        if (!closed) {
            publish_rig_status(*m_setup.status, AppError::rig_script(closed.error()));
        }
        set_state(RigState::Disconnected);
    }

    std::expected<void, RigScriptError> poll() {
        return poll_rig_frequency(m_script, *m_setup.status, m_last_frequency);
    }

    std::expected<void, RigScriptError> call(RigFunction function, RigCallArgument argument) {
        return call_rig_function(m_script, function, m_last_frequency, argument);
    }

    // A call that polls after it succeeded.
    bool call_then_poll(RigFunction function, RigCallArgument argument) {
        const auto called = call(function, argument);
        return succeeded(called ? poll() : called);
    }

    // The error path: the failure is stored, and ends the worker once a port has broken.
    bool succeeded(const std::expected<void, RigScriptError>& result) {
        if (result) {
            return true;
        }
        const bool broken = m_script.ports_broken();
        (void)m_setup.status->lock([&](RigStatus& status) {
            status.error = AppError::rig_script(result.error());
            if (broken) {
                status.state = RigState::Failed;
            }
        });
        return !broken;
    }

    void set_state(RigState state) {
        (void)m_setup.status->lock([state](RigStatus& status) { status.state = state; });
    }

    static void sleep(std::chrono::nanoseconds duration) {
        if (duration.count() > 0) {
            std::this_thread::sleep_for(duration);
        }
    }

    RigWorkerSetup& m_setup;
    RigScript m_script;
    std::optional<std::uint64_t> m_last_frequency;
    bool m_keyed = false;
};

void fail(base::Slot<RigStatus>& status, RigScriptError error) {
    (void)status.lock([&](RigStatus& held) {
        held.state = RigState::Failed;
        held.error = AppError::rig_script(std::move(error));
    });
}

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
    if (!text) {
        fail(*setup.status, RigScriptError::read(path.string(), text.error()));
        return;
    }
    auto script =
        load_rig_script(*text ? std::string_view(**text) : BUILT_IN_RIG_SCRIPT, setup.ports, setup.band_plan);
    if (!script) {
        fail(*setup.status, std::move(script.error()));
        return;
    }
    if (const auto opened = call_rig_function(*script, RigFunction::Open, std::nullopt); !opened) {
        fail(*setup.status, opened.error());
        return;
    }
    (void)setup.status->lock([](RigStatus& status) { status.state = RigState::Receiving; });
    RigWorker(setup, std::move(*script)).run();
}

}  // namespace tessaron::app
