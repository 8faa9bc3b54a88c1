#include "worker/rig/lua/lua_state.hpp"

#include "worker/rig/lua/c_stack_guard.hpp"
#include "worker/rig/lua/lua_error.hpp"
#include "worker/rig/lua/lua_patterns.hpp"
#include "worker/rig/lua/lua_protected.hpp"

#include <lua.hpp>

#include <cstdlib>

namespace tessaron::app {

struct LuaState::Allocator {
    std::size_t limit = 0;
    std::size_t used = 0;

    static void* allocate(void* self, void* block, std::size_t old_size, std::size_t new_size) {
        auto& allocator = *static_cast<Allocator*>(self);
        // Without a block, old_size tells the kind of object, not a size.
        const std::size_t previous = block != nullptr ? old_size : 0;
        if (new_size == 0) {
            std::free(block);
            allocator.used -= previous;
            return nullptr;
        }
        if (new_size > previous && new_size - previous > allocator.limit - allocator.used) {
            return nullptr;
        }
        void* grown = std::realloc(block, new_size);
        if (grown != nullptr) {
            allocator.used = allocator.used - previous + new_size;
        }
        return grown;
    }
};

void LuaState::Closer::operator()(lua_State* state) const {
    lua_close(state);
}

namespace {

int refuse_loadlib(lua_State* state) {
    return luaL_error(state, "package.loadlib is disabled in safe mode");
}

int refuse_exit(lua_State* state) {
    return luaL_error(state, "os.exit is disabled in safe mode");
}

int refuse_c_module(lua_State* state) {
    lua_pushliteral(state, "can't load C modules in safe mode");
    return 1;
}

// Calls the original function (upvalue 1) with the arguments as given; its results.
int call_original(lua_State* state) {
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

// Calls the original loader (upvalue 1) with argument `MODE` forced to "t", keeping whatever
// follows it: load(chunk, name, mode, env) has its mode third, loadfile(name, mode, env) second.
template <int MODE>
int text_mode_only(lua_State* state) {
    if (lua_gettop(state) < MODE) {
        lua_settop(state, MODE);
    }
    lua_pushliteral(state, "t");
    lua_replace(state, MODE);
    return call_original(state);
}

// coroutine.close, raising before the C stack runs out: a close that runs a handler which closes
// another coroutine is not counted against Lua's own limit of nested C calls.
int close_within_the_stack(lua_State* state) {
    if (c_stack_nearly_full()) {
        return luaL_error(state, "C stack overflow");
    }
    return call_original(state);
}

// setmetatable refusing a finaliser: Lua runs one with no instruction hook, so nothing could end
// a finaliser that never returns. A `__gc` field of any value counts, since only its presence
// when the metatable is set marks the object.
int set_metatable_without_finaliser(lua_State* state) {
    if (lua_type(state, 2) == LUA_TTABLE) {
        lua_pushliteral(state, "__gc");
        const bool finaliser = lua_rawget(state, 2) != LUA_TNIL;
        lua_pop(state, 1);
        if (finaliser) {
            return luaL_error(state, "a rig script may not set a finaliser (__gc)");
        }
    }
    return call_original(state);
}

int dofile_text_only(lua_State* state) {
    const char* name = luaL_optstring(state, 1, nullptr);
    lua_settop(state, 1);
    if (luaL_loadfilex(state, name, "t") != LUA_OK) {
        return lua_error(state);
    }
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state) - 1;
}

// The Lua-file searcher of `require`, loading source text only; upvalue 1 is `package`.
int search_lua_text(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    lua_getfield(state, lua_upvalueindex(1), "searchpath");
    lua_pushstring(state, name);
    lua_getfield(state, lua_upvalueindex(1), "path");
    if (!lua_isstring(state, -1)) {
        return luaL_error(state, "'package.path' must be a string");
    }
    lua_call(state, 2, 2);
    if (lua_isnil(state, -2)) {
        return 1;  // the message of the paths tried
    }
    lua_pop(state, 1);
    const char* file = lua_tostring(state, -1);
    if (luaL_loadfilex(state, file, "t") != LUA_OK) {
        return luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", name, file,
                          lua_tostring(state, -1));
    }
    lua_pushstring(state, file);
    return 2;
}

void replace_with_closure(lua_State* state, int table, const char* name, lua_CFunction function) {
    lua_getfield(state, table, name);
    lua_pushcclosure(state, function, 1);
    lua_setfield(state, table, name);
}

void open_libraries(lua_State* state) {
    const luaL_Reg libraries[] = {
        {LUA_GNAME, luaopen_base},          {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_TABLIBNAME, luaopen_table},    {LUA_IOLIBNAME, luaopen_io},
        {LUA_OSLIBNAME, luaopen_os},        {LUA_STRLIBNAME, luaopen_string},
        {LUA_UTF8LIBNAME, luaopen_utf8},    {LUA_MATHLIBNAME, luaopen_math},
        {LUA_LOADLIBNAME, luaopen_package},
    };
    for (const luaL_Reg& library : libraries) {
        luaL_requiref(state, library.name, library.func, 1);
        lua_pop(state, 1);
    }
}

// Bytecode can crash the interpreter and C modules run anything, so neither may load; os.exit
// would end the whole program from the rig thread. Finalisers run unbounded, so the script may
// set none, nor reach the file handles' metatable to put one there; nested coroutine closes stop
// before the C stack runs out; and pattern matches count their steps against the deadline.
void restrict_libraries(lua_State* state) {
    lua_pushglobaltable(state);
    const int globals = lua_gettop(state);
    replace_with_closure(state, globals, "load", text_mode_only<3>);
    replace_with_closure(state, globals, "loadfile", text_mode_only<2>);
    replace_with_closure(state, globals, "setmetatable", set_metatable_without_finaliser);
    lua_pushcfunction(state, dofile_text_only);
    lua_setfield(state, globals, "dofile");

    lua_getfield(state, globals, LUA_COLIBNAME);
    replace_with_closure(state, lua_gettop(state), "close", close_within_the_stack);
    lua_pop(state, 1);

    install_bounded_patterns(state);

    luaL_getmetatable(state, LUA_FILEHANDLE);
    lua_pushliteral(state, LUA_FILEHANDLE);
    lua_setfield(state, -2, "__metatable");
    lua_pop(state, 1);

    lua_getfield(state, globals, LUA_OSLIBNAME);
    lua_pushcfunction(state, refuse_exit);
    lua_setfield(state, -2, "exit");
    lua_pop(state, 1);

    lua_getfield(state, globals, LUA_LOADLIBNAME);
    const int package = lua_gettop(state);
    lua_pushcfunction(state, refuse_loadlib);
    lua_setfield(state, package, "loadlib");
    lua_getfield(state, package, "searchers");
    const int old_searchers = lua_gettop(state);
    lua_createtable(state, 3, 0);
    lua_rawgeti(state, old_searchers, 1);  // package.preload
    lua_rawseti(state, -2, 1);
    lua_pushvalue(state, package);
    lua_pushcclosure(state, search_lua_text, 1);
    lua_rawseti(state, -2, 2);
    lua_pushcfunction(state, refuse_c_module);
    lua_rawseti(state, -2, 3);
    lua_setfield(state, package, "searchers");
    lua_settop(state, globals - 1);
}

}  // namespace

LuaState::LuaState(std::unique_ptr<Allocator> allocator, lua_State* state)
    : m_allocator(std::move(allocator)), m_state(state) {}

LuaState::LuaState(LuaState&&) noexcept = default;
LuaState& LuaState::operator=(LuaState&&) noexcept = default;
LuaState::~LuaState() = default;

std::expected<LuaState, std::string> LuaState::create(std::size_t memory_limit) {
    auto allocator = std::make_unique<Allocator>();
    allocator->limit = memory_limit;
    lua_State* state = lua_newstate(&Allocator::allocate, allocator.get());
    if (state == nullptr) {
        return std::unexpected(std::string("memory error: not enough memory"));
    }
    LuaState owned(std::move(allocator), state);
    const auto opened = run_protected(state, [](lua_State* inner) {
        open_libraries(inner);
        restrict_libraries(inner);
        register_error_object(inner);
    });
    if (!opened) {
        return std::unexpected(opened.error());
    }
    return owned;
}

}  // namespace tessaron::app
