// The rig script host on a thread of its own, "tessaron-rig-script", so that a script stuck where
// its deadline cannot reach (a C call of Lua's own that no bound covers) holds up only that
// thread. The rig worker hands it one step at a time and waits for each only while
// its `give_up` allows; a step given up on leaves the host behind for good: its ports stop
// reaching rigctld, every later step fails at once, and the thread finishes alone with what it
// shares. Rig worker thread only.
#pragma once

#include "base/job_thread.hpp"
#include "base/slot.hpp"
#include "storage/bands.hpp"
#include "values/rig_script_error.hpp"
#include "values/rig_status.hpp"
#include "worker/rig/rig_script.hpp"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tessaron::app {

// What a given-up step reports, after the function's name or "rigcontrol.lua: ".
inline constexpr std::string_view SCRIPT_STUCK_TEXT =
    "the script is stuck in a call that cannot be interrupted";

class RigScriptThread {
  public:
    // Asked while a step runs: whether to stop waiting for it.
    using GiveUp = std::function<bool()>;

    // Starts the thread for a host bounded by `limits`; `Script` with the system's text when it
    // cannot.
    [[nodiscard]] static std::expected<RigScriptThread, RigScriptError> start(RigScriptLimits limits = {});

    // load_rig_script on the thread.
    [[nodiscard]] std::expected<void, RigScriptError> load(std::string text,
                                                           std::map<std::string, std::string> ports,
                                                           std::shared_ptr<const BandPlan> band_plan,
                                                           const GiveUp& give_up);
    // call_rig_function with the host's own last frequency.
    [[nodiscard]] std::expected<void, RigScriptError> call(RigFunction function, RigCallArgument argument,
                                                           const GiveUp& give_up);
    // poll_rig_frequency; once it succeeded its reading is copied into `status`.
    [[nodiscard]] std::expected<void, RigScriptError> poll(base::Slot<RigStatus>& status,
                                                           const GiveUp& give_up);
    // Drops the host: the Lua state closes with its ports.
    [[nodiscard]] std::expected<void, RigScriptError> close(const GiveUp& give_up);

    // Whether a port lost its connection, as the last step left it.
    bool ports_broken() const;
    // Whether some port passed a command that may key the transmitter and no release since, even
    // while a step is given up on.
    bool possibly_keyed() const;
    // Makes the hook end every call from `at` on, whatever its own deadline.
    void cut_calls_at(RigClock::time_point at);
    // Whether a step was given up on.
    bool stuck() const { return m_thread.stuck(); }

  private:
    struct Session;

    RigScriptThread(std::shared_ptr<Session> session, base::JobThread thread);

    // Runs `step` on the thread; `if_stuck` when it is given up on or was before.
    [[nodiscard]] std::expected<void, RigScriptError> run(
        std::function<std::expected<void, RigScriptError>(Session&)> step, const RigScriptError& if_stuck,
        const GiveUp& give_up);

    std::shared_ptr<Session> m_session;
    base::JobThread m_thread;
};

}  // namespace tessaron::app
