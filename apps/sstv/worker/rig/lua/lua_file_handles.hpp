// The rig script's files by name, through Lua's own file handles: io.open, io.lines, io.input and
// io.output open regular files only, without blocking (script_file.hpp), and the script's standard
// input reads nothing, so no read of it waits for the program's own.
#pragma once

#include <lua.hpp>

#include <cstdio>

namespace tessaron::app {

// Pushes a closed file handle of Lua's io library with `user_values` user values; the caller
// opens it by setting its stream and its close function, which is called with the handle first.
luaL_Stream* push_file_handle(lua_State* state, int user_values = 0);

// Puts the functions above in place in the io table at `io`.
void install_script_file_handles(lua_State* state, int io);

}  // namespace tessaron::app
