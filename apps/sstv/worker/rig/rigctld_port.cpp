#include "worker/rig/rigctld_port.hpp"

#include "base/white_space.hpp"
#include "worker/rig/lua/lua_object.hpp"
#include "worker/rig/lua/lua_protected.hpp"
#include "worker/rig/rigctld_command_line.hpp"

#include <lua.hpp>

#include <cstdint>
#include <limits>

namespace tessaron::app {
namespace {

// Raises `error` in Lua; a connection that lost step with the protocol marks the host broken.
[[noreturn]] void raise_port_error(lua_State* state, RigctldPort& port, const RigPortError& error) {
    switch (error.kind) {
        case RigPortErrorKind::Address:
        case RigPortErrorKind::Connect:
        case RigPortErrorKind::Transport:
        case RigPortErrorKind::Closed:
            *port.ports_broken = true;
            break;
        case RigPortErrorKind::Refused:
        case RigPortErrorKind::Unreadable:
        case RigPortErrorKind::NotOneLine:
        case RigPortErrorKind::NotOneCommand:
            break;
    }
    raise_error(state, to_string(error));
}

// Runs `exchange` on the port's connection through the gate; a closed gate is a broken port.
template <class Exchange>
auto through_gate(lua_State* state, RigctldPort& port, Exchange&& exchange) {
    std::optional<decltype(exchange(port.connection))> result;
    if (!port.gate->pass([&] { result.emplace(exchange(port.connection)); })) {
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
        state, port, [line](RigctldConnection& connection) { return rigctld_transact(connection, line); });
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
    const std::uint64_t frequency = through_gate(state, port, rigctld_get_frequency);
    if (frequency > static_cast<std::uint64_t>(std::numeric_limits<lua_Integer>::max())) {
        lua_pushnumber(state, static_cast<lua_Number>(frequency));
    } else {
        lua_pushinteger(state, static_cast<lua_Integer>(frequency));
    }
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
