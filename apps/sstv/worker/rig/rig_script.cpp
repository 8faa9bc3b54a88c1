/*
 * Loads the rig script into a Lua state, connects its ports and calls the functions of the table
 * it returns. The main state's extra space points to a Cells, through which the count hook and the
 * command stop callback find the running call's deadline. A call opens a DeadlineScope, looks its
 * function up into the registry, then runs it with a fresh context table. Both steps go through
 * run_protected, so a Lua error comes back as a value. Polling also checks the two results and
 * publishes them as the status reading.
 */
#include "worker/rig/rig_script.hpp"

#include "base/saturating.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "process/log.hpp"
#include "storage/text_file.hpp"
#include "worker/rig/lua/c_stack_guard.hpp"
#include "worker/rig/lua/lua_chunk.hpp"
#include "worker/rig/lua/lua_protected.hpp"
#include "worker/rig/rigctld_port.hpp"

#include <lua.hpp>

#include <cmath>
#include <limits>

namespace tessaron::app {

struct RigScript::Cells {
    std::chrono::milliseconds call_deadline = SCRIPT_CALL_DEADLINE;
    std::shared_ptr<CallCutoff> cutoff = std::make_shared<CallCutoff>();
    // Set only while script code is being bounded; without it the hook does nothing and
    // out_of_time answers false.
    std::optional<RigClock::time_point> deadline;
    int module = LUA_NOREF;  // registry references
    int ports = LUA_NOREF;
};

namespace {

RigScript::Cells& cells_of(lua_State* state) {
    // load_rig_script stores the pointer before any script code runs. Lua copies the main thread's
    // extra space into each new coroutine, so this works inside coroutines as well.
    return **static_cast<RigScript::Cells**>(lua_getextraspace(state));
}

// Whether the running call is past its deadline or the worker's cut-off.
bool out_of_time(const RigScript::Cells& cells) {
    const auto now = RigClock::now();
    // The cut-off alone does not count: without a deadline no bounded call is running that it
    // could end.
    return cells.deadline && (now > *cells.deadline || cells.cutoff->passed(now));
}

void deadline_hook(lua_State* state, lua_Debug*) {
    const RigScript::Cells& cells = cells_of(state);
    if (!cells.deadline) {
        return;
    }
    // Checked on each hook call during a bounded call, before the time, so deep recursion ends in
    // a Lua error rather than in a crash of the thread.
    if (c_stack_nearly_full()) {
        luaL_error(state, "C stack overflow");
    }
    if (!out_of_time(cells)) {
        return;
    }
    // From now on every instruction meets the error, so catching it in a loop gets nowhere.
    lua_sethook(state, deadline_hook, LUA_MASKCOUNT, 1);
    lua_pushstring(state, OUT_OF_TIME_TEXT);
    lua_error(state);
}

// Bounds what runs between construction and destruction by the call deadline.
class DeadlineScope {
  public:
    // Scopes must not nest: the end of an inner one would clear the outer one's deadline.
    explicit DeadlineScope(lua_State* state) : m_state(state) {
        cells_of(state).deadline = RigClock::now() + cells_of(state).call_deadline;
    }
    ~DeadlineScope() {
        cells_of(m_state).deadline.reset();
        // The hook may have lowered its interval to one instruction when time ran out; the next
        // call has to start with the normal interval again.
        lua_sethook(m_state, deadline_hook, LUA_MASKCOUNT, HOOK_INSTRUCTION_COUNT);
    }
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

  private:
    lua_State* m_state;
};

void push_hertz(lua_State* state, std::uint64_t hertz) {
    // A value above the largest lua_Integer would turn negative in the cast, so
    // 9223372036854775808 is pushed as a float instead.
    if (hertz > static_cast<std::uint64_t>(std::numeric_limits<lua_Integer>::max())) {
        lua_pushnumber(state, static_cast<lua_Number>(hertz));
    } else {
        lua_pushinteger(state, static_cast<lua_Integer>(hertz));
    }
}

void push_band_value(lua_State* state, const BandValue& value) {
    std::visit(
        [state](const auto& held) {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::string>) {
                lua_pushlstring(state, held.data(), held.size());
            } else if constexpr (std::is_same_v<Held, std::int64_t>) {
                lua_pushinteger(state, held);
            } else if constexpr (std::is_same_v<Held, double>) {
                lua_pushnumber(state, held);
            } else {
                lua_pushboolean(state, held);
            }
        },
        value);
}

// The band's table: name, low, high, then the extras in key order with hyphens made underscores,
// so that of two keys meeting in one name the later-sorting one stays.
void push_band_table(lua_State* state, const Band& band) {
    // The size is only a hint to Lua: the three fixed fields plus the extras. An extra whose name
    // comes out as name, low or high is set later and so replaces the fixed field.
    lua_createtable(state, 0, static_cast<int>(band.extras.size()) + 3);
    lua_pushlstring(state, band.name.data(), band.name.size());
    lua_setfield(state, -2, "name");
    push_hertz(state, band.low);
    lua_setfield(state, -2, "low");
    push_hertz(state, band.high);
    lua_setfield(state, -2, "high");
    for (const auto& [key, value] : band.extras) {
        std::string name = key;
        // Lets a script write band.some_key for a key spelled some-key. Given both some-key and
        // some_key, the value of some_key stays, because a hyphen sorts before an underscore.
        std::replace(name.begin(), name.end(), '-', '_');
        push_band_value(state, value);
        lua_setfield(state, -2, name.c_str());
    }
}

int script_log(lua_State* state) {
    write_log("rig script: " + check_text_argument(state, 1, "log"));
    return 0;
}

// The context table is new for each call, but its ports field is the same table every time.
// Frequency and band are left out when no frequency is known, and band alone when the frequency
// lies in no band of the plan.
void push_context(lua_State* state, const RigScript& script, std::optional<std::uint64_t> last_frequency) {
    lua_createtable(state, 0, 4);
    lua_rawgeti(state, LUA_REGISTRYINDEX, cells_of(state).ports);
    lua_setfield(state, -2, "ports");
    if (last_frequency) {
        push_hertz(state, *last_frequency);
        lua_setfield(state, -2, "frequency");
        if (const Band* band = band_at(script.band_plan(), *last_frequency)) {
            push_band_table(state, *band);
            lua_setfield(state, -2, "band");
        }
    }
    lua_pushcfunction(state, guarded<script_log>);
    lua_setfield(state, -2, "log");
}

// The registry key (its address) where the looked-up function waits between the two protected
// steps of a call.
constexpr char PENDING_FUNCTION_KEY = 0;

// Looks the function up in the module table, an ordinary indexed read: whether it is a function.
// A look-up that fails counts as no function, unless it ran out of time: a script must not pass
// for one without functions by holding its look-ups up.
[[nodiscard]] std::expected<bool, LuaError> look_up_function(lua_State* state, RigFunction function) {
    bool found = false;
    const auto looked = run_protected(state, [&](lua_State* inner) {
        lua_rawgeti(inner, LUA_REGISTRYINDEX, cells_of(inner).module);
        lua_getfield(inner, -1, rig_function_name(function));
        found = lua_isfunction(inner, -1);
        // Whatever was found is stored, even a value that is no function; the caller must check
        // the result before it goes on to call_function.
        lua_rawsetp(inner, LUA_REGISTRYINDEX, &PENDING_FUNCTION_KEY);
        lua_settop(inner, 0);
    });
    if (!looked) {
        // Asked again here because the error itself does not tell a timeout from a failing __index
        // metamethod.
        if (out_of_time(cells_of(state))) {
            return std::unexpected(looked.error());
        }
        return false;
    }
    return found;
}

// Runs under the caller's deadline scope, which covers the look-up too.
template <class Collect>
[[nodiscard]] std::expected<void, RigScriptError> call_function(RigScript& script, RigFunction function,
                                                                std::optional<std::uint64_t> last_frequency,
                                                                const RigCallArgument& argument,
                                                                Collect&& collect) {
    lua_State* state = script.state();
    const auto called = run_protected(state, [&](lua_State* inner) {
        lua_rawgetp(inner, LUA_REGISTRYINDEX, &PENDING_FUNCTION_KEY);
        // Clears the slot, so the registry does not keep the function alive after the call.
        lua_pushnil(inner);
        lua_rawsetp(inner, LUA_REGISTRYINDEX, &PENDING_FUNCTION_KEY);
        push_context(inner, script, last_frequency);
        int arguments = 1;
        // An argument that is neither an integer nor a band adds nothing, and the function gets
        // the context alone.
        if (const auto* integer = std::get_if<std::int64_t>(&argument)) {
            lua_pushinteger(inner, *integer);
            ++arguments;
        } else if (const auto* band = std::get_if<const Band*>(&argument)) {
            push_band_table(inner, **band);
            ++arguments;
        }
        lua_call(inner, arguments, LUA_MULTRET);
        // The count handed over is the whole stack height, and the poll's collector reads from
        // index 1, so nothing may be left on the stack below the results.
        collect(inner, lua_gettop(inner));
        lua_settop(inner, 0);
    });
    if (!called) {
        return std::unexpected(RigScriptError::call(rig_function_name(function), to_string(called.error())));
    }
    return {};
}

// Unlike Lua's own type names, this tells integers from floats, for use in the conversion errors.
std::string lua_type_name(lua_State* state, int index) {
    if (lua_type(state, index) == LUA_TNUMBER) {
        return lua_isinteger(state, index) ? "integer" : "number";
    }
    return luaL_typename(state, index);
}

std::unexpected<LuaError> conversion_failure(std::string_view from, std::string_view to,
                                             std::string_view reason) {
    return std::unexpected(LuaError{LuaErrorKind::Conversion, conversion_error_text(from, to, reason)});
}

// A number already on the stack at `index` as hertz.
[[nodiscard]] std::expected<std::uint64_t, LuaError> number_to_hertz(lua_State* state, int index,
                                                                     const std::string& from) {
    if (lua_isinteger(state, index)) {
        const lua_Integer value = lua_tointeger(state, index);
        if (value < 0) {
            return conversion_failure(from, "u64", "out of range");
        }
        return static_cast<std::uint64_t>(value);
    }
    const double value = lua_tonumber(state, index);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // upper bound is 2^64, the first value a u64 cannot hold. Fractions are allowed: -0.5 passes
    // on to the truncation, while -1.0 is out of range.
    if (!(value > -1.0 && value < 18446744073709551616.0)) {
        return conversion_failure(from, "u64", "out of range");
    }
    return base::saturating_truncate<std::uint64_t>(value);
}

// The poll's frequency result: nothing for nil.
[[nodiscard]] std::expected<std::optional<std::uint64_t>, LuaError> read_frequency(lua_State* state,
                                                                                   int index) {
    // Taken before a string is converted, so that an out-of-range string is reported as a string
    // and not as the number made from it.
    const std::string from = lua_type_name(state, index);
    switch (lua_type(state, index)) {
        case LUA_TNIL:
        case LUA_TNONE:
            return std::optional<std::uint64_t>{};
        case LUA_TNUMBER:
            return number_to_hertz(state, index, from);
        case LUA_TSTRING: {
            // lua_stringtonumber pushes the number when it succeeds and nothing when it returns 0,
            // hence the index -1 and the pop below. By Lua's rules "7.074e6" is a number too and
            // gives 7074000.
            if (lua_stringtonumber(state, lua_tostring(state, index)) == 0) {
                return conversion_failure(from, "u64", "expected number or string coercible to number");
            }
            auto hertz = number_to_hertz(state, -1, from);
            lua_pop(state, 1);
            return hertz;
        }
        default:
            return conversion_failure(from, "u64", "expected number or string coercible to number");
    }
}

// The poll's mode result: nothing for nil.
[[nodiscard]] std::expected<std::optional<std::string>, LuaError> read_mode(lua_State* state, int index) {
    const int type = lua_type(state, index);
    if (type == LUA_TNIL || type == LUA_TNONE) {
        return std::optional<std::string>{};
    }
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        return conversion_failure(lua_type_name(state, index), "string", "expected string or number");
    }
    // lua_tolstring turns a number into a string in place, so it works on a copy and leaves the
    // result itself alone. A mode returned as the integer 7 reads as "7".
    lua_pushvalue(state, index);
    std::size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    std::string mode(text, length);
    lua_pop(state, 1);
    if (!base::is_valid_utf8(mode)) {
        return conversion_failure("string", "string", "invalid utf-8");
    }
    return std::optional<std::string>(std::move(mode));
}

void clear_reading(base::Slot<RigStatus>& status, std::optional<std::uint64_t>& last_frequency) {
    // Dropped together with the reading, so the next call's context does not offer a frequency
    // that is no longer shown.
    last_frequency.reset();
    (void)status.lock([](RigStatus& held) { held.reading.reset(); });
}

}  // namespace

// These are the keys looked up in the script's table, and they also appear in the error texts, so
// changing one changes what scripts have to define.
const char* rig_function_name(RigFunction function) {
    switch (function) {
        case RigFunction::Open:
            return "open";
        case RigFunction::Close:
            return "close";
        case RigFunction::Transmit:
            return "transmit";
        case RigFunction::Receive:
            return "receive";
        case RigFunction::PollFrequency:
            return "poll_frequency";
        case RigFunction::SetFrequency:
            return "set_frequency";
        case RigFunction::ChangeBand:
            return "change_band";
    }
    return "unknown";
}

// The cells must outlive the Lua state, which reaches them by raw pointer from its extra space and
// its stop callback, even while it is being closed.
RigScript::RigScript(LuaState lua, std::unique_ptr<Cells> cells, std::shared_ptr<const BandPlan> band_plan)
    : m_cells(std::move(cells)), m_band_plan(std::move(band_plan)), m_lua(std::move(lua)) {}

// Moving keeps the raw pointers to the cells valid, because the cells live on the heap and only
// their owner changes.
RigScript::RigScript(RigScript&&) noexcept = default;
RigScript& RigScript::operator=(RigScript&&) noexcept = default;

RigScript::~RigScript() {
    // Closing the state can still run the script's finalizers, and a command started there asks
    // out_of_time, which would never answer true without a deadline. No DeadlineScope fits here,
    // since the state is closed only after this body. A moved-from script has no cells and is
    // skipped.
    if (m_cells && m_lua.get() != nullptr) {
        m_cells->deadline = RigClock::now() + m_cells->call_deadline;
    }
}

std::expected<RigScript, RigScriptError> load_rig_script(std::string_view text,
                                                         const std::map<std::string, std::string>& ports,
                                                         std::shared_ptr<const BandPlan> band_plan,
                                                         RigScriptLimits limits) {
    // Made before the state, whose stop callback keeps a raw pointer to it.
    auto cells = std::make_unique<RigScript::Cells>();
    cells->call_deadline = limits.call_deadline;
    cells->cutoff = limits.cutoff;
    // A command the script runs ends with the call that runs it.
    auto lua = LuaState::create(LUA_MEMORY_LIMIT, [held = cells.get()] { return out_of_time(*held); });
    if (!lua) {
        return std::unexpected(RigScriptError::script(to_string(lua.error())));
    }
    lua_State* state = lua->get();
    *static_cast<RigScript::Cells**>(lua_getextraspace(state)) = cells.get();
    // The hook is in place from here on but stays idle until the scope further down sets a
    // deadline, so connecting the ports is not bounded by the call deadline.
    lua_sethook(state, deadline_hook, LUA_MASKCOUNT, HOOK_INSTRUCTION_COUNT);
    // From here the script owns the state, so each early return below also closes it and drops the
    // ports already stored.
    RigScript script(std::move(*lua), std::move(cells), std::move(band_plan));

    const auto table = run_protected(state, [](lua_State* inner) {
        register_rigctld_port(inner);
        lua_newtable(inner);
        cells_of(inner).ports = luaL_ref(inner, LUA_REGISTRYINDEX);
    });
    if (!table) {
        return std::unexpected(RigScriptError::script(to_string(table.error())));
    }
    // All ports are connected before the script text runs, and the first one that fails ends the
    // load with its name in the error.
    for (const auto& [name, address] : ports) {
        auto connection = open_rigctld(address, limits.rigctld);
        if (!connection) {
            return std::unexpected(RigScriptError::port_failure(name, std::move(connection.error())));
        }
        // Each port is given the same m_ports_broken and the same gate, so they are shared by the
        // whole script.
        RigctldPort port{std::move(*connection), script.m_ports_broken, limits.gate};
        const auto stored = run_protected(state, [&](lua_State* inner) {
            lua_rawgeti(inner, LUA_REGISTRYINDEX, cells_of(inner).ports);
            push_rigctld_port(inner, std::move(port));
            lua_setfield(inner, -2, name.c_str());
            lua_settop(inner, 0);
        });
        if (!stored) {
            return std::unexpected(RigScriptError::script(to_string(stored.error())));
        }
    }

    std::optional<LuaError> failure;
    bool returned_table = false;
    {
        DeadlineScope deadline(state);
        const auto evaluated = run_protected(state, [&](lua_State* inner) {
            const auto results = evaluate_chunk(inner, text, "=rigcontrol.lua");
            if (!results) {
                failure = results.error();
                return;
            }
            // The results lie on top of the stack, so the first of them is at minus their count:
            // of two results it is at -2. Only that one matters: `return {}, 1` is accepted and
            // `return 1, {}` is not.
            returned_table = *results > 0 && lua_istable(inner, -*results);
            if (returned_table) {
                lua_pushvalue(inner, -*results);
                // The registry reference keeps the table alive once the stack is cleared;
                // look_up_function reads it from there.
                cells_of(inner).module = luaL_ref(inner, LUA_REGISTRYINDEX);
            }
            lua_settop(inner, 0);
        });
        if (!evaluated) {
            // The chunk can fail in two ways: evaluate_chunk returns the error, or something is
            // raised through run_protected. Both end up as the same script error.
            failure = evaluated.error();
        }
    }
    if (failure) {
        return std::unexpected(RigScriptError::script(to_string(*failure)));
    }
    if (!returned_table) {
        return std::unexpected(RigScriptError{RigScriptErrorKind::NotATable});
    }
    return script;
}

std::expected<void, RigScriptError> call_rig_function(RigScript& script, RigFunction function,
                                                      std::optional<std::uint64_t> last_frequency,
                                                      RigCallArgument argument) {
    // One scope covers look-up and call, so the two share a single deadline instead of getting one
    // each.
    DeadlineScope deadline(script.state());
    const auto found = look_up_function(script.state(), function);
    if (!found) {
        return std::unexpected(RigScriptError::call(rig_function_name(function), to_string(found.error())));
    }
    if (!*found) {
        // A function the script does not define is no error; the call simply has no effect.
        return {};
    }
    return call_function(script, function, last_frequency, argument, [](lua_State*, int) {});
}

std::expected<void, RigScriptError> poll_rig_frequency(RigScript& script, base::Slot<RigStatus>& status,
                                                       std::optional<std::uint64_t>& last_frequency) {
    constexpr RigFunction poll = RigFunction::PollFrequency;
    std::expected<std::optional<std::uint64_t>, LuaError> frequency;
    std::expected<std::optional<std::string>, LuaError> mode;
    {
        DeadlineScope deadline(script.state());
        const auto found = look_up_function(script.state(), poll);
        if (!found) {
            return std::unexpected(RigScriptError::call(rig_function_name(poll), to_string(found.error())));
        }
        if (!*found) {
            // A script without poll_frequency leaves no reading, and an earlier one is dropped.
            clear_reading(status, last_frequency);
            return {};
        }
        const auto called =
            call_function(script, poll, last_frequency, {}, [&](lua_State* state, int results) {
                // Pads missing results with nil, so a function that returns nothing reads as two
                // nils and one that returns only a frequency fails the pair check below. Results
                // past the second are ignored.
                lua_settop(state, std::max(results, 2));
                // The conversions run inside the protected call because they use Lua calls that
                // can raise, such as turning a number into a string.
                frequency = read_frequency(state, 1);
                mode = read_mode(state, 2);
            });
        if (!called) {
            return called;
        }
    }
    // The failures from here on return before anything is stored, so the previous reading and
    // last_frequency stay as they were.
    if (!frequency) {
        return std::unexpected(RigScriptError::call(rig_function_name(poll), to_string(frequency.error())));
    }
    if (!mode) {
        return std::unexpected(RigScriptError::call(rig_function_name(poll), to_string(mode.error())));
    }
    if (!*frequency && !*mode) {
        clear_reading(status, last_frequency);
        return {};
    }
    // A mode of nothing but white space counts as missing. It still does not pair with a nil
    // frequency to mean "no reading": that combination is an error as well.
    if (!*frequency || !*mode || base::trim_white_space(**mode).empty()) {
        return std::unexpected(
            RigScriptError::call(rig_function_name(poll), "must return both frequency and mode, or neither"));
    }
    // Kept by the caller and passed back in, so the next call's context carries this frequency and
    // its band.
    last_frequency = **frequency;
    const Band* band = band_at(script.band_plan(), **frequency);
    // The mode is stored as the script gave it, white space around it included. The band name is
    // empty when the plan has no band at this frequency.
    RigReading reading{**mode, band != nullptr ? std::optional<std::string>(band->name) : std::nullopt,
                       **frequency};
    (void)status.lock([&](RigStatus& held) { held.reading = std::move(reading); });
    return {};
}

}  // namespace tessaron::app
