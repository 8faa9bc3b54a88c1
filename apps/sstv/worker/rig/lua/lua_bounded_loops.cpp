#include "worker/rig/lua/lua_bounded_loops.hpp"

#include "worker/rig/lua/lua_count_hook.hpp"
#include "worker/rig/lua/lua_wrap.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cstddef>

namespace tessaron::app {
namespace {

// Elements moved between two runs of the count hook.
constexpr lua_Integer MOVE_CHUNK = 10'000;

// Every other repetition is bounded by the memory cap, as its result is allocated first.
int repeat(lua_State* state) {
    std::size_t length = 0;
    luaL_checklstring(state, 1, &length);
    const lua_Integer count = luaL_checkinteger(state, 2);
    std::size_t separator = 0;
    luaL_optlstring(state, 3, "", &separator);
    if (count > 0 && length == 0 && separator == 0) {
        lua_pushliteral(state, "");
        return 1;
    }
    return call_original(state);
}

// Moves elements first..last of table 1 to target.. of `destination` through the replaced
// function (upvalue 1), `count` at a time.
void move_part(lua_State* state, int destination, lua_Integer first, lua_Integer count, lua_Integer target) {
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushvalue(state, 1);
    lua_pushinteger(state, first);
    lua_pushinteger(state, first + count - 1);
    lua_pushinteger(state, target);
    lua_pushvalue(state, destination);
    lua_call(state, 5, 0);
    run_count_hook(state);
}

int move(lua_State* state) {
    const lua_Integer first = luaL_checkinteger(state, 2);
    const lua_Integer last = luaL_checkinteger(state, 3);
    const lua_Integer target = luaL_checkinteger(state, 4);
    if (last < first) {
        return call_original(state);
    }
    luaL_argcheck(state, first > 0 || last < LUA_MAXINTEGER + first, 3, "too many elements to move");
    const lua_Integer count = last - first + 1;
    if (count <= MOVE_CHUNK) {
        return call_original(state);
    }
    luaL_argcheck(state, target <= LUA_MAXINTEGER - count + 1, 4, "destination wrap around");
    const int destination = lua_isnoneornil(state, 5) ? 1 : 5;
    // Moved up within one table, the top goes first, so that nothing is read after it was
    // overwritten; the replaced function orders each chunk itself.
    const bool top_first = target > first && target <= last &&
                           (destination == 1 || lua_compare(state, 1, destination, LUA_OPEQ) != 0);
    if (top_first) {
        for (lua_Integer left = count; left > 0;) {
            const lua_Integer part = std::min(left, MOVE_CHUNK);
            left -= part;
            move_part(state, destination, first + left, part, target + left);
        }
    } else {
        for (lua_Integer done = 0; done < count;) {
            const lua_Integer part = std::min(count - done, MOVE_CHUNK);
            move_part(state, destination, first + done, part, target + done);
            done += part;
        }
    }
    lua_pushvalue(state, destination);
    return 1;
}

}  // namespace

void install_bounded_loops(lua_State* state) {
    lua_getglobal(state, LUA_STRLIBNAME);
    replace_with_closure(state, lua_gettop(state), "rep", repeat);
    lua_pop(state, 1);
    lua_getglobal(state, LUA_TABLIBNAME);
    replace_with_closure(state, lua_gettop(state), "move", move);
    lua_pop(state, 1);
}

}  // namespace tessaron::app
