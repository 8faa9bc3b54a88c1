#include "worker/rig/rigctld_port.hpp"

#include "base/white_space.hpp"
#include "worker/rig/lua/lua_object.hpp"
#include "worker/rig/lua/lua_protected.hpp"
#include "worker/rig/rigctld_command_line.hpp"

#include <lua.hpp>

#include <cstdint>
#include <optional>

namespace tessaron::app {
namespace {

// Raises `error` in Lua; a connection that was lost, rather than one that only fell out of step
// with the protocol and is made again at the next transaction, marks the host broken.
[[noreturn]] void raise_port_error(lua_State* state, RigctldPort& port, const RigPortError& error) {
    const bool lost = error.kind == RigPortErrorKind::Address || error.kind == RigPortErrorKind::Connect ||
                      port.connection.lost();
    if (lost) {
        *port.ports_broken = true;
    }
    raise_error(state, to_string(error));
}

// Runs `exchange` on the port's connection through the gate, with what `line` may do to the
// transmitter told to the gate: a keying command before it is sent, a release once rigctld has
// carried it out. A closed gate is a broken port.
template <class Exchange>
auto through_gate(lua_State* state, RigctldPort& port, Exchange&& exchange,
                  PttEffect effect = PttEffect::None) {
    std::optional<decltype(exchange(port.connection))> result;
    const bool passed = port.gate->pass([&] {
        if (effect == PttEffect::Keys && !port.keyed) {
            port.keyed = true;
            port.gate->note_keyed();
        }
        result.emplace(exchange(port.connection));
        if (effect == PttEffect::Releases && *result && port.keyed) {
            port.keyed = false;
            port.gate->note_released();
        }
    });
    if (!passed) {
        raise_port_error(state, port, RigPortError::transport("rig control has stopped this script"));
    }
    if (!*result) {
        raise_port_error(state, port, result->error());
    }
    return std::move(**result);
}

int port_send(lua_State* state) {
    RigctldPort& port = check_self<RigctldPort>(state, RIGCTLD_PORT_TYPE, "RigctldPort.send");
    const std::string argument = check_text_argument(state, 2, "RigctldPort.send");
    const std::string_view line = base::trim_white_space(argument);
    if (line.empty() || line.find_first_of("\r\n") != std::string_view::npos) {
        raise_port_error(state, port, RigPortError{RigPortErrorKind::NotOneLine});
    }
    if (!is_one_rigctld_command(line, port.connection.vfo_mode())) {
        raise_port_error(state, port, RigPortError{RigPortErrorKind::NotOneCommand});
    }
    const std::vector<std::string> reply = through_gate(
        state, port, [line](RigctldConnection& connection) { return rigctld_transact(connection, line); },
        ptt_effect(line));
    lua_createtable(state, static_cast<int>(reply.size()), 0);
    lua_Integer index = 1;
    for (const std::string& text : reply) {
        lua_pushlstring(state, text.data(), text.size());
        lua_rawseti(state, -2, index++);
    }
    return 1;
}

int port_frequency(lua_State* state) {
    RigctldPort& port = check_self<RigctldPort>(state, RIGCTLD_PORT_TYPE, "RigctldPort.frequency");
    // rigctld_get_frequency reads no frequency beyond the largest Lua integer.
    const std::uint64_t frequency = through_gate(state, port, rigctld_get_frequency);
    lua_pushinteger(state, static_cast<lua_Integer>(frequency));
    return 1;
}

int port_mode(lua_State* state) {
    RigctldPort& port = check_self<RigctldPort>(state, RIGCTLD_PORT_TYPE, "RigctldPort.mode");
    const std::string mode = through_gate(state, port, rigctld_get_mode);
    lua_pushlstring(state, mode.data(), mode.size());
    return 1;
}

}  // namespace

void register_rigctld_port(lua_State* state) {
    static const luaL_Reg methods[] = {
        {"send", guarded<port_send>},
        {"frequency", guarded<port_frequency>},
        {"mode", guarded<port_mode>},
        {nullptr, nullptr},
    };
    register_object_type<RigctldPort>(state, RIGCTLD_PORT_TYPE, methods);
}

void push_rigctld_port(lua_State* state, RigctldPort port) {
    push_object<RigctldPort>(state, RIGCTLD_PORT_TYPE, std::move(port));
}

}  // namespace tessaron::app
