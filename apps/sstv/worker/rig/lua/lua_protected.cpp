/*
 * Catches a std::exception from the body and saves its text, then raises it as a Lua error only
 * after the handler has ended. The same file turns an argument into text, or raises an error that
 * names its type.
 */
#include "worker/rig/lua/lua_protected.hpp"

namespace tessaron::app {

int detail::run_protected_body(lua_State* state) {
    auto* frame = static_cast<ProtectedBody*>(lua_touserdata(state, 1));
    // Drops the frame's pointer, so the final lua_gettop counts just what the body left.
    lua_settop(state, 0);
    std::string failure;
    try {
        frame->run(frame->context, state);
        return lua_gettop(state);
    } catch (const std::exception& exception) {
        failure = exception.what();
    }
    raise_error(state, "runtime error: " + failure);
}

std::string check_text_argument(lua_State* state, int index, const char* function) {
    const int type = lua_type(state, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        std::size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        return std::string(text, length);
    }
    // lua_typename would say "no value" for an absent argument.
    const char* from = type == LUA_TNONE ? "nil" : lua_typename(state, type);
    raise_error(state, bad_argument_text("#" + std::to_string(index), function,
                                         conversion_error_text(from, "string", "expected string or number")));
}

}  // namespace tessaron::app
