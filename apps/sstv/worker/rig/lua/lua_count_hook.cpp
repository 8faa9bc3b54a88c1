/*
 * Calls the state's hook directly with a count event built here, provided its mask asks for count
 * events.
 */
#include "worker/rig/lua/lua_count_hook.hpp"

#include <lua.hpp>

namespace tessaron::app {

void run_count_hook(lua_State* state) {
    if ((lua_gethookmask(state) & LUA_MASKCOUNT) == 0) {
        return;
    }
    if (const lua_Hook hook = lua_gethook(state)) {
        lua_Debug count{};
        count.event = LUA_HOOKCOUNT;
        hook(state, &count);
    }
}

}  // namespace tessaron::app
