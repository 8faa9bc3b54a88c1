/*
 * Carries error texts into Lua and back out. raise_error wraps a text in a user data object and
 * throws it; after the failed call, render_error recognises that object by its metatable and takes
 * the text unchanged, while other values become plain text labelled by status. to_string then adds
 * the prefix for the kind. The object's type must be registered before the first raise, since its
 * metatable is what identifies it.
 */
#include "worker/rig/lua/lua_error.hpp"

#include "worker/rig/lua/lua_object.hpp"

#include <fmt/format.h>
#include <lua.hpp>

namespace tessaron::app {
namespace {

struct RaisedError {
    std::string text;
};

constexpr const char* ERROR_TYPE = "tessaron.error";

int error_to_string(lua_State* state) {
    const auto* error = test_object<RaisedError>(state, 1, ERROR_TYPE);
    const std::string text = error != nullptr ? error->text : std::string("destroyed error");
    lua_pushlstring(state, text.data(), text.size());
    return 1;
}

// Reads the value without changing it: lua_tolstring is used on strings alone, because on a number
// it would convert the stack slot in place and allocate inside Lua.
std::string value_text(lua_State* state, int index) {
    switch (lua_type(state, index)) {
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* text = lua_tolstring(state, index, &length);
            return std::string(text, length);
        }
        case LUA_TNUMBER:
            if (lua_isinteger(state, index)) {
                return std::to_string(lua_tointeger(state, index));
            }
            // A float with a whole value loses its fraction here: 2.0 gives "2", where Lua's own
            // tostring gives "2.0".
            return fmt::format("{:.14g}", lua_tonumber(state, index));
        default:
            return fmt::format("(error object is a {} value)", luaL_typename(state, index));
    }
}

}  // namespace

std::string conversion_error_text(std::string_view from, std::string_view to, std::string_view reason) {
    // For example, "nil" and "number" with the reason "expected Port" give "error converting Lua
    // nil to number (expected Port)".
    std::string text = fmt::format("error converting Lua {} to {}", from, to);
    if (!reason.empty()) {
        text += fmt::format(" ({})", reason);
    }
    return text;
}

std::string bad_argument_text(std::string_view argument, std::string_view function, std::string_view cause) {
    return fmt::format("bad argument {} to `{}`: {}", argument, function, cause);
}

void register_error_object(lua_State* state) {
    static const luaL_Reg no_methods[] = {{nullptr, nullptr}};
    register_object_type<RaisedError>(state, ERROR_TYPE, no_methods);
    // register_object_type leaves nothing on the stack, so the metatable is fetched again to add
    // __tostring.
    luaL_getmetatable(state, ERROR_TYPE);
    lua_pushcfunction(state, error_to_string);
    lua_setfield(state, -2, "__tostring");
    lua_pop(state, 1);
}

void raise_error(lua_State* state, const std::string& text) {
    push_object<RaisedError>(state, ERROR_TYPE, text);
    lua_error(state);
    __builtin_unreachable();
}

std::string to_string(const LuaError& error) {
    switch (error.kind) {
        case LuaErrorKind::Syntax:
            return "syntax error: " + error.message;
        case LuaErrorKind::Memory:
            return "memory error: " + error.message;
        case LuaErrorKind::Runtime:
            return "runtime error: " + error.message;
        case LuaErrorKind::Raised:
        case LuaErrorKind::Conversion:
            break;
    }
    return error.message;
}

LuaError render_error(lua_State* state, int status) {
    switch (status) {
        case LUA_ERRSYNTAX:
            return {LuaErrorKind::Syntax, value_text(state, -1)};
        case LUA_ERRMEM:
            return {LuaErrorKind::Memory, value_text(state, -1)};
        default:
            break;
    }
    // Only user data can be an error object; looking further would touch the registry.
    if (lua_type(state, -1) == LUA_TUSERDATA) {
        // An error object already finalised yields null here and falls through to the runtime
        // case, described by its type alone.
        if (const auto* error = test_object<RaisedError>(state, -1, ERROR_TYPE)) {
            return {LuaErrorKind::Raised, error->text};
        }
    }
    return {LuaErrorKind::Runtime, value_text(state, -1)};
}

}  // namespace tessaron::app
