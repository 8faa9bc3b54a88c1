// C++ values living in Lua user data: one metatable per type with its methods, a finaliser that
// destroys the value when Lua collects it, and checked access that turns a missing, foreign or
// finalised object into a bad-argument error. The value sits in an optional so that a finalised
// object can still be recognised. A script can neither read nor replace the metatable, and the
// finaliser touches nothing but an object of its own type.
#pragma once

#include "worker/rig/lua/lua_error.hpp"

#include <lua.hpp>

#include <new>
#include <optional>
#include <string>
#include <utility>

namespace tessaron::app {

// The finaliser of `T`'s type, whose name is its upvalue. Anything else handed to it, such as a
// file of the io library, is left alone.
template <class T>
int finalise_object(lua_State* state) {
    const char* type = lua_tostring(state, lua_upvalueindex(1));
    auto* slot = static_cast<std::optional<T>*>(luaL_testudata(state, 1, type));
    if (slot != nullptr) {
        slot->reset();
    }
    return 0;
}

// Creates the metatable `type` with `__name`, `__index` (the methods, a list ending in a null
// entry), `__gc`, and `__metatable`, which getmetatable returns in its place and which makes
// setmetatable refuse. Raises on a memory error: call it inside protected code.
template <class T>
void register_object_type(lua_State* state, const char* type, const luaL_Reg* methods) {
    if (luaL_newmetatable(state, type) == 0) {
        lua_pop(state, 1);
        return;
    }
    lua_newtable(state);
    luaL_setfuncs(state, methods, 0);
    lua_setfield(state, -2, "__index");
    lua_pushstring(state, type);
    lua_pushcclosure(state, finalise_object<T>, 1);
    lua_setfield(state, -2, "__gc");
    lua_pushstring(state, type);
    lua_setfield(state, -2, "__metatable");
    lua_pop(state, 1);
}

// Pushes a new object of `type` built from `arguments`.
template <class T, class... Arguments>
T& push_object(lua_State* state, const char* type, Arguments&&... arguments) {
    void* memory = lua_newuserdatauv(state, sizeof(std::optional<T>), 0);
    auto* slot = new (memory) std::optional<T>(std::in_place, std::forward<Arguments>(arguments)...);
    luaL_setmetatable(state, type);
    return **slot;
}

// The live object of `type` at `index`, or nothing.
template <class T>
T* test_object(lua_State* state, int index, const char* type) {
    auto* slot = static_cast<std::optional<T>*>(luaL_testudata(state, index, type));
    return slot != nullptr && slot->has_value() ? &**slot : nullptr;
}

// The object a method was called on; a bad-argument error naming `method` when it is missing,
// of another type or already finalised.
template <class T>
T& check_self(lua_State* state, const char* type, const char* method) {
    if (lua_isnone(state, 1)) {
        raise_error(state, bad_argument_text("`self`", method,
                                             conversion_error_text("missing argument", "userdata", {})));
    }
    auto* slot = static_cast<std::optional<T>*>(luaL_testudata(state, 1, type));
    if (slot == nullptr) {
        raise_error(state, bad_argument_text("`self`", method,
                                             conversion_error_text(luaL_typename(state, 1), "userdata",
                                                                   std::string("expected ") + type)));
    }
    if (!slot->has_value()) {
        raise_error(state,
                    bad_argument_text("`self`", method, std::string("the ") + type + " has been destructed"));
    }
    return **slot;
}

}  // namespace tessaron::app
