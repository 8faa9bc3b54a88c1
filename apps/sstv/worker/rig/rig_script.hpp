// The rig script host: runs rigcontrol.lua in a safe-mode Lua state on the rig's script thread,
// connects its rigctld ports, calls the functions of the table it returned with a fresh context
// table under a 5 s deadline (their look-up and the closing of the state included), and turns the
// poll's answer into the rig's reading.
#pragma once

#include "base/slot.hpp"
#include "storage/bands.hpp"
#include "values/rig_script_error.hpp"
#include "values/rig_status.hpp"
#include "worker/rig/call_cutoff.hpp"
#include "worker/rig/lua/lua_state.hpp"
#include "worker/rig/port_gate.hpp"
#include "worker/rig/rigctld_connection.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessaron::app {

inline constexpr std::chrono::seconds SCRIPT_CALL_DEADLINE{5};
inline constexpr int HOOK_INSTRUCTION_COUNT = 10'000;

// The script's functions, in their order.
enum class RigFunction : std::uint8_t {
    Open,
    Close,
    Transmit,
    Receive,
    PollFrequency,
    SetFrequency,
    ChangeBand
};

// "open", "close", "transmit", "receive", "poll_frequency", "set_frequency" or "change_band".
const char* rig_function_name(RigFunction function);

// The argument after ctx: none, an integer, or a band's table.
using RigCallArgument = std::variant<std::monostate, std::int64_t, const Band*>;

// What bounds a script host, and what it shares with the worker that runs it: the gate its ports
// pass and the cut-off its hook obeys beside each call's deadline.
struct RigScriptLimits {
    std::chrono::milliseconds call_deadline = SCRIPT_CALL_DEADLINE;
    RigctldTimeouts rigctld{};
    std::shared_ptr<PortGate> gate = std::make_shared<PortGate>();
    std::shared_ptr<CallCutoff> cutoff = std::make_shared<CallCutoff>();
};

class RigScript {
  public:
    RigScript(RigScript&&) noexcept;
    RigScript& operator=(RigScript&&) noexcept;
    // Closes the state under the call deadline. Finalisers run there with the hook off, so only
    // the thread that owns the host can bound what they do.
    ~RigScript();

    // Set once a port lost its connection; never cleared.
    bool ports_broken() const { return *m_ports_broken; }
    const BandPlan& band_plan() const { return *m_band_plan; }
    lua_State* state() const { return m_lua.get(); }

    struct Cells;

  private:
    friend std::expected<RigScript, RigScriptError> load_rig_script(std::string_view,
                                                                    const std::map<std::string, std::string>&,
                                                                    std::shared_ptr<const BandPlan>,
                                                                    RigScriptLimits);
    RigScript(LuaState lua, std::unique_ptr<Cells> cells, std::shared_ptr<const BandPlan> band_plan);

    // Declared first: the state's hook reads the cells until the state is closed.
    std::unique_ptr<Cells> m_cells;
    std::shared_ptr<bool> m_ports_broken = std::make_shared<bool>(false);
    std::shared_ptr<const BandPlan> m_band_plan;
    LuaState m_lua;
};

// Creates the state, connects every port in name order, each passing the limits' gate, and
// evaluates `text` (under the call deadline too, so a looping script cannot hold the worker) into
// the module table.
[[nodiscard]] std::expected<RigScript, RigScriptError> load_rig_script(
    std::string_view text, const std::map<std::string, std::string>& ports,
    std::shared_ptr<const BandPlan> band_plan, RigScriptLimits limits = {});

// Calls `function` when the module has one; a missing one succeeds doing nothing. The look-up,
// with any metamethod it runs, counts against the call's deadline.
[[nodiscard]] std::expected<void, RigScriptError> call_rig_function(
    RigScript& script, RigFunction function, std::optional<std::uint64_t> last_frequency,
    RigCallArgument argument = {});

// Calls poll_frequency and stores its frequency and mode as the status's reading and
// `last_frequency`; no poll function, or nothing returned, clears both.
[[nodiscard]] std::expected<void, RigScriptError> poll_rig_frequency(
    RigScript& script, base::Slot<RigStatus>& status, std::optional<std::uint64_t>& last_frequency);

}  // namespace tessaron::app
