#include "worker/rig/lua/lua_file_handles.hpp"

#include "worker/rig/lua/lua_protected.hpp"
#include "worker/rig/lua/lua_wrap.hpp"
#include "worker/rig/lua/script_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace tessaron::app {
namespace {

// The open flags of an io.open mode: "r", "w" or "a", then an optional "+", then any "b"s.
std::optional<int> open_flags_of(std::string_view mode) {
    int flags = 0;
    if (mode.starts_with('r')) {
        flags = O_RDONLY;
    } else if (mode.starts_with('w')) {
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    } else if (mode.starts_with('a')) {
        flags = O_WRONLY | O_CREAT | O_APPEND;
    } else {
        return std::nullopt;
    }
    mode.remove_prefix(1);
    if (mode.starts_with('+')) {
        flags = (flags & ~O_ACCMODE) | O_RDWR;
        mode.remove_prefix(1);
    }
    if (mode.find_first_not_of('b') != std::string_view::npos) {
        return std::nullopt;
    }
    return flags;
}

int close_stream(lua_State* state) {
    auto* handle = static_cast<luaL_Stream*>(luaL_checkudata(state, 1, LUA_FILEHANDLE));
    return luaL_fileresult(state, std::fclose(handle->f) == 0, nullptr);
}

// Pushes the file `name` opened with `mode`; on failure nothing is pushed and the error is given.
std::optional<ScriptFileError> push_opened(lua_State* state, const char* name, const char* mode) {
    const auto flags = open_flags_of(mode);
    luaL_argcheck(state, flags.has_value(), 2, "invalid mode");
    luaL_Stream* handle = push_file_handle(state);
    auto file = open_script_file(name, *flags);
    if (!file) {
        lua_pop(state, 1);
        return std::move(file.error());
    }
    handle->f = ::fdopen(file->get(), mode);
    if (handle->f == nullptr) {
        lua_pop(state, 1);
        return ScriptFileError{errno, std::strerror(errno)};
    }
    (void)file->release();
    handle->closef = close_stream;
    return std::nullopt;
}

// Pushes the file `name` opened with `mode`, raising an error when it cannot be.
void push_opened_or_raise(lua_State* state, const char* name, const char* mode) {
    if (const auto failure = push_opened(state, name, mode)) {
        luaL_error(state, "cannot open file '%s' (%s)", name, failure->text.c_str());
    }
}

int open_file(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    const char* mode = luaL_optstring(state, 2, "r");
    const auto failure = push_opened(state, name, mode);
    if (!failure) {
        return 1;
    }
    luaL_pushfail(state);
    lua_pushfstring(state, "%s: %s", name, failure->text.c_str());
    lua_pushinteger(state, failure->error_number);
    return 3;
}

// The iterator of io.lines over a file it opened (upvalue 2): the file's own line iterator
// (upvalue 1), closing the file at the end.
int lines_then_close(lua_State* state) {
    lua_settop(state, 0);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_call(state, 0, LUA_MULTRET);
    const int results = lua_gettop(state);
    if (!lua_toboolean(state, 1)) {
        lua_getfield(state, lua_upvalueindex(2), "close");
        lua_pushvalue(state, lua_upvalueindex(2));
        lua_call(state, 1, 0);
    }
    return results;
}

// io.lines: over the default input as Lua's own does (upvalue 1); over a named file opened here,
// giving the iterator, two nils and the file to close when a loop ends early.
int lines(lua_State* state) {
    if (lua_isnoneornil(state, 1)) {
        return call_original(state);
    }
    const char* name = luaL_checkstring(state, 1);
    push_opened_or_raise(state, name, "r");
    lua_replace(state, 1);
    const int arguments = lua_gettop(state);  // the file and the formats
    lua_getfield(state, 1, "lines");
    lua_insert(state, 2);
    lua_pushvalue(state, 1);
    lua_insert(state, 3);
    lua_call(state, arguments, 1);  // file:lines(formats)
    lua_pushvalue(state, 1);
    lua_pushcclosure(state, lines_then_close, 2);
    lua_pushnil(state);
    lua_pushnil(state);
    lua_pushvalue(state, 1);
    return 4;
}

// io.input and io.output (upvalue 1): a file name is opened here, with mode `MODE`.
template <char MODE>
int choose_default_file(lua_State* state) {
    if (lua_isstring(state, 1)) {
        const char mode[] = {MODE, '\0'};
        push_opened_or_raise(state, lua_tostring(state, 1), mode);
        lua_replace(state, 1);
    }
    return call_original(state);
}

// Makes an empty stream the script's standard input, default input included.
void read_nothing_on_stdin(lua_State* state, int io) {
    luaL_Stream* handle = push_file_handle(state);
    handle->f = std::fopen("/dev/null", "re");
    if (handle->f == nullptr) {
        luaL_error(state, "cannot open /dev/null (%s)", std::strerror(errno));
    }
    handle->closef = close_stream;
    lua_getfield(state, io, "input");
    lua_pushvalue(state, -2);
    lua_call(state, 1, 0);
    lua_setfield(state, io, "stdin");
}

}  // namespace

luaL_Stream* push_file_handle(lua_State* state, int user_values) {
    auto* handle = static_cast<luaL_Stream*>(lua_newuserdatauv(state, sizeof(luaL_Stream), user_values));
    handle->f = nullptr;
    handle->closef = nullptr;
    luaL_setmetatable(state, LUA_FILEHANDLE);
    return handle;
}

void install_script_file_handles(lua_State* state, int io) {
    read_nothing_on_stdin(state, io);
    lua_pushcfunction(state, guarded<open_file>);
    lua_setfield(state, io, "open");
    replace_with_closure(state, io, "lines", guarded<lines>);
    replace_with_closure(state, io, "input", guarded<choose_default_file<'r'>>);
    replace_with_closure(state, io, "output", guarded<choose_default_file<'w'>>);
}

}  // namespace tessaron::app
