/*
 * Tries the text as an expression, then as a block, and runs whichever compiled in a protected
 * call; the stack height on entry serves to count the results and to clear up after a failure.
 */
#include "worker/rig/lua/lua_chunk.hpp"

#include "worker/rig/lua/lua_error.hpp"

#include <lua.hpp>

namespace tessaron::app {

std::expected<int, LuaError> evaluate_chunk(lua_State* state, std::string_view text, const char* name) {
    const int top = lua_gettop(state);
    const std::string expression = "return " + std::string(text);
    int status = luaL_loadbufferx(state, expression.data(), expression.size(), name, "t");
    if (status != LUA_OK) {
        // Drops the first attempt's message, so a text that compiles neither way is reported
        // without the added return.
        lua_settop(state, top);
        status = luaL_loadbufferx(state, text.data(), text.size(), name, "t");
    }
    if (status == LUA_OK) {
        status = lua_pcall(state, 0, LUA_MULTRET, 0);
    }
    if (status != LUA_OK) {
        LuaError error = render_error(state, status);
        lua_settop(state, top);
        return std::unexpected(std::move(error));
    }
    return lua_gettop(state) - top;
}

}  // namespace tessaron::app
