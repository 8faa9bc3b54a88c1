// Putting the program's own C functions in place of library functions of a Lua state, with the
// function they replace at hand.
#pragma once

#include <lua.hpp>

namespace tessaron::app {

// Calls the replaced function (upvalue 1) with the arguments as given; its results.
int call_original(lua_State* state);

// Sets `table[name]` to a closure of `function` over the value it held.
void replace_with_closure(lua_State* state, int table, const char* name, lua_CFunction function);

}  // namespace tessaron::app
