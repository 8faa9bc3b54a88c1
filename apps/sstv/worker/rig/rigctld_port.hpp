// The port object a rig script talks to rigctld through: user data of the type "RigctldPort" with
// the methods send, frequency and mode. A failure becomes a Lua error with the port error's text;
// a lost connection (the daemon closed it, or it could not be made again) also sets the host's
// ports_broken cell. Every transaction passes the host's port gate, which learns of every command
// that may key the transmitter and of every release rigctld carried out, and send takes exactly
// one rigctld command per line.
#pragma once

#include "worker/rig/port_gate.hpp"
#include "worker/rig/rigctld_connection.hpp"

#include <memory>

struct lua_State;

namespace tessaron::app {

inline constexpr const char* RIGCTLD_PORT_TYPE = "RigctldPort";

struct RigctldPort {
    RigctldConnection connection;
    std::shared_ptr<bool> ports_broken;                             // shared with the script host
    std::shared_ptr<PortGate> gate = std::make_shared<PortGate>();  // shared with the worker
    bool keyed = false;  // passed a command that may key the transmitter, and no release since
};

// Registers the port type's metatable in `state`. Raises on a memory error: protected code only.
void register_rigctld_port(lua_State* state);

// Pushes a port object that owns `port`. Raises on a memory error: protected code only.
void push_rigctld_port(lua_State* state, RigctldPort port);

}  // namespace tessaron::app
