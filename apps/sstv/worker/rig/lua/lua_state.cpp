#include "worker/rig/lua/lua_state.hpp"

#include "worker/rig/lua/c_stack_guard.hpp"
#include "worker/rig/lua/lua_bounded_loops.hpp"
#include "worker/rig/lua/lua_commands.hpp"
#include "worker/rig/lua/lua_error.hpp"
#include "worker/rig/lua/lua_file_handles.hpp"
#include "worker/rig/lua/lua_loaders.hpp"
#include "worker/rig/lua/lua_patterns.hpp"
#include "worker/rig/lua/lua_protected.hpp"
#include "worker/rig/lua/lua_wrap.hpp"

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

// Calls the original load (upvalue 1) with its mode, the third argument, forced to "t".
int load_text_only(lua_State* state) {
    if (lua_gettop(state) < 3) {
        lua_settop(state, 3);
    }
    lua_pushliteral(state, "t");
    lua_replace(state, 3);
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
// before the C stack runs out; pattern matches and long moves count their steps against the
// deadline and an empty repetition is made at once; and no C call may wait on a file, the
// standard input or a command beyond what ends the running call.
void restrict_libraries(lua_State* state, const std::function<bool()>* stop_waiting) {
    lua_pushglobaltable(state);
    const int globals = lua_gettop(state);
    replace_with_closure(state, globals, "load", load_text_only);
    replace_with_closure(state, globals, "setmetatable", set_metatable_without_finaliser);

    lua_getfield(state, globals, LUA_COLIBNAME);
    replace_with_closure(state, lua_gettop(state), "close", close_within_the_stack);
    lua_pop(state, 1);

    install_bounded_patterns(state);
    install_bounded_loops(state);

    luaL_getmetatable(state, LUA_FILEHANDLE);
    lua_pushliteral(state, LUA_FILEHANDLE);
    lua_setfield(state, -2, "__metatable");
    lua_pop(state, 1);

    lua_getfield(state, globals, LUA_OSLIBNAME);
    const int os = lua_gettop(state);
    lua_pushcfunction(state, refuse_exit);
    lua_setfield(state, os, "exit");
    lua_getfield(state, globals, LUA_IOLIBNAME);
    const int io = lua_gettop(state);
    install_script_file_handles(state, io);
    install_shell_commands(state, os, io, stop_waiting);

    lua_getfield(state, globals, LUA_LOADLIBNAME);
    const int package = lua_gettop(state);
    lua_pushcfunction(state, refuse_loadlib);
    lua_setfield(state, package, "loadlib");
    install_script_loaders(state, globals, package);
    lua_settop(state, globals - 1);
}

}  // namespace

LuaState::LuaState(std::unique_ptr<Allocator> allocator, std::unique_ptr<std::function<bool()>> stop_waiting,
                   lua_State* state)
    : m_allocator(std::move(allocator)), m_stop_waiting(std::move(stop_waiting)), m_state(state) {}

LuaState::LuaState(LuaState&&) noexcept = default;
LuaState& LuaState::operator=(LuaState&&) noexcept = default;
LuaState::~LuaState() = default;

std::expected<LuaState, LuaError> LuaState::create(std::size_t memory_limit,
                                                   std::function<bool()> stop_waiting) {
    auto allocator = std::make_unique<Allocator>();
    allocator->limit = memory_limit;
    lua_State* state = lua_newstate(&Allocator::allocate, allocator.get());
    if (state == nullptr) {
        return std::unexpected(LuaError{LuaErrorKind::Memory, "not enough memory"});
    }
    auto stop = std::make_unique<std::function<bool()>>(
        stop_waiting ? std::move(stop_waiting) : std::function<bool()>([] { return false; }));
    const std::function<bool()>* stop_address = stop.get();
    LuaState owned(std::move(allocator), std::move(stop), state);
    const auto opened = run_protected(state, [stop_address](lua_State* inner) {
        open_libraries(inner);
        restrict_libraries(inner, stop_address);
        register_error_object(inner);
    });
    if (!opened) {
        return std::unexpected(opened.error());
    }
    return owned;
}

}  // namespace tessaron::app
