// Loading the rig script's Lua files: loadfile, dofile and require's Lua searcher read source
// text only, and only from regular files opened without blocking (script_file.hpp); without a
// file name they read the script's standard input, which holds nothing. package.searchpath finds
// a file without opening it.
#pragma once

#include <lua.hpp>

namespace tessaron::app {

// Puts the loaders above in place; `globals` and `package` are the stack indices of the global
// table and of `package`.
void install_script_loaders(lua_State* state, int globals, int package);

}  // namespace tessaron::app
