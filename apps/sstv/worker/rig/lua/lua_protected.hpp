// Running C++ against a Lua state without letting either side's errors escape the other: code that
// may raise runs inside a protected call, and every C function handed to Lua turns a C++
// exception into a Lua error before it could cross a Lua frame.
#pragma once

#include "worker/rig/lua/lua_error.hpp"

#include <lua.hpp>

#include <exception>
#include <expected>
#include <string>
#include <utility>

namespace tessaron::app {

namespace detail {
struct ProtectedBody {
    void (*run)(void* context, lua_State* state);
    void* context;
};
int run_protected_body(lua_State* state);
}  // namespace detail

// Runs `body(state)` inside a protected call. What the body leaves on its stack stays on the
// caller's stack, and their count is returned; a Lua error raised in it comes back with the stack
// as before.
template <class Body>
[[nodiscard]] std::expected<int, LuaError> run_protected(lua_State* state, Body&& body) {
    using Plain = std::remove_reference_t<Body>;
    detail::ProtectedBody frame{
        [](void* context, lua_State* inner) { (*static_cast<Plain*>(context))(inner); },
        static_cast<void*>(&body)};
    const int top = lua_gettop(state);
    if (!lua_checkstack(state, 2)) {
        return std::unexpected(LuaError{LuaErrorKind::Memory, "stack overflow"});
    }
    lua_pushcfunction(state, detail::run_protected_body);
    lua_pushlightuserdata(state, &frame);
    const int status = lua_pcall(state, 1, LUA_MULTRET, 0);
    if (status != LUA_OK) {
        LuaError error = render_error(state, status);
        lua_settop(state, top);
        return std::unexpected(std::move(error));
    }
    return lua_gettop(state) - top;
}

// A C function that runs `Function` and turns a C++ exception into a Lua error.
template <int (*Function)(lua_State*)>
int guarded(lua_State* state) {
    std::string failure;
    try {
        return Function(state);
    } catch (const std::exception& exception) {
        // Lua's own errors are not std::exceptions, so they pass through untouched.
        failure = exception.what();
    }
    raise_error(state, "runtime error: " + failure);
}

// Argument `index` of `function` as text: a string as it is, a number in its Lua text form;
// anything else is a bad-argument error.
std::string check_text_argument(lua_State* state, int index, const char* function);

}  // namespace tessaron::app
