// The rig script's shell commands: os.execute and io.popen run their command as
// run_shell_command does, so that a command which never ends is ended with the call that started
// it. io.popen runs the command to its end and gives a file handle over what it wrote (at most
// COMMAND_OUTPUT_LIMIT bytes), whose close gives the command's status; it cannot write to one.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <functional>

namespace tessaron::app {

inline constexpr std::size_t COMMAND_OUTPUT_LIMIT = 1u << 20;

// Puts the two functions in place in the tables at `os` and `io`. `stop_waiting`, asked while a
// command runs, outlives the state; once it answers true the command is ended and the call raises
// OUT_OF_TIME_TEXT.
void install_shell_commands(lua_State* state, int os, int io, const std::function<bool()>* stop_waiting);

}  // namespace tessaron::app
