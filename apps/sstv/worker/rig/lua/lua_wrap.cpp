/*
 * Keeps the replaced function as upvalue 1 of its replacement, from where call_original puts it
 * below the arguments and calls it.
 */
#include "worker/rig/lua/lua_wrap.hpp"

namespace tessaron::app {

int call_original(lua_State* state) {
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

void replace_with_closure(lua_State* state, int table, const char* name, lua_CFunction function) {
    lua_getfield(state, table, name);
    lua_pushcclosure(state, function, 1);
    lua_setfield(state, table, name);
}

}  // namespace tessaron::app
