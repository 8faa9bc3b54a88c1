#include "worker/rig/lua/lua_loaders.hpp"

#include "worker/rig/lua/lua_protected.hpp"
#include "worker/rig/lua/lua_state.hpp"
#include "worker/rig/lua/script_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tessaron::app {
namespace {

// As Lua reads a file: a byte-order mark and a first line starting with '#' are skipped, the
// line's end kept so that line numbers stay right.
void skip_file_prefix(std::string& text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    if (text.starts_with('#')) {
        text.erase(0, std::min(text.find('\n'), text.size()));
    }
}

// Loads the file `name` (standard input when null) as a text chunk: the load's status, with the
// chunk or the error's message pushed.
int load_file(lua_State* state, const char* name) {
    if (name == nullptr) {
        return luaL_loadbufferx(state, "", 0, "=stdin", "t");
    }
    auto text = read_script_file(name, LUA_MEMORY_LIMIT);
    if (!text) {
        lua_pushfstring(state, "cannot open %s: %s", name, text.error().text.c_str());
        return LUA_ERRFILE;
    }
    skip_file_prefix(*text);
    const std::string chunk_name = "@" + std::string(name);
    return luaL_loadbufferx(state, text->data(), text->size(), chunk_name.c_str(), "t");
}

// loadfile(name, mode, env): the mode is always "t".
int load_file_function(lua_State* state) {
    const char* name = luaL_optstring(state, 1, nullptr);
    (void)luaL_optstring(state, 2, nullptr);
    const bool with_environment = !lua_isnone(state, 3);
    if (load_file(state, name) != LUA_OK) {
        luaL_pushfail(state);
        lua_insert(state, -2);
        return 2;
    }
    if (with_environment) {
        lua_pushvalue(state, 3);
        if (lua_setupvalue(state, -2, 1) == nullptr) {
            lua_pop(state, 1);
        }
    }
    return 1;
}

int do_file(lua_State* state) {
    const char* name = luaL_optstring(state, 1, nullptr);
    lua_settop(state, 1);
    if (load_file(state, name) != LUA_OK) {
        return lua_error(state);
    }
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state) - 1;
}

// package.searchpath(name, path, sep, rep): the first file of the path that is there and readable,
// asked of the system without opening it. The names are built in the state's memory.
int search_path(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    const char* path = luaL_checkstring(state, 2);
    const char* separator = luaL_optstring(state, 3, ".");
    const char* replacement = luaL_optstring(state, 4, LUA_DIRSEP);
    if (*separator != '\0') {
        name = luaL_gsub(state, name, separator, replacement);
    }
    const char* files = luaL_gsub(state, path, LUA_PATH_MARK, name);
    for (const char* start = files; *start != '\0';) {
        const char* end = std::strchr(start, *LUA_PATH_SEP);
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start);
        if (length > 0) {
            const char* file = lua_pushlstring(state, start, length);
            if (::access(file, R_OK) == 0) {
                return 1;
            }
            lua_pop(state, 1);
        }
        start += length + (end != nullptr ? 1 : 0);
    }
    const char* tried = luaL_gsub(state, files, LUA_PATH_SEP, "'\n\tno file '");
    luaL_pushfail(state);
    lua_pushfstring(state, "no file '%s'", tried);
    return 2;
}

// The Lua-file searcher of `require`; upvalue 1 is `package`.
int search_lua_file(lua_State* state) {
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
    if (load_file(state, file) != LUA_OK) {
        return luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", name, file,
                          lua_tostring(state, -1));
    }
    lua_pushstring(state, file);
    return 2;
}

int refuse_c_module(lua_State* state) {
    lua_pushliteral(state, "can't load C modules in safe mode");
    return 1;
}

}  // namespace

void install_script_loaders(lua_State* state, int globals, int package) {
    lua_pushcfunction(state, guarded<load_file_function>);
    lua_setfield(state, globals, "loadfile");
    lua_pushcfunction(state, guarded<do_file>);
    lua_setfield(state, globals, "dofile");
    lua_pushcfunction(state, guarded<search_path>);
    lua_setfield(state, package, "searchpath");

    lua_getfield(state, package, "searchers");
    const int old_searchers = lua_gettop(state);
    lua_createtable(state, 3, 0);
    lua_rawgeti(state, old_searchers, 1);  // package.preload
    lua_rawseti(state, -2, 1);
    lua_pushvalue(state, package);
    lua_pushcclosure(state, guarded<search_lua_file>, 1);
    lua_rawseti(state, -2, 2);
    lua_pushcfunction(state, refuse_c_module);
    lua_rawseti(state, -2, 3);
    lua_setfield(state, package, "searchers");
    lua_settop(state, old_searchers - 1);
}

}  // namespace tessaron::app
