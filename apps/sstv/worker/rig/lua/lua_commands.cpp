#include "worker/rig/lua/lua_commands.hpp"

#include "worker/rig/lua/lua_file_handles.hpp"
#include "worker/rig/lua/lua_protected.hpp"
#include "worker/rig/lua/lua_state.hpp"
#include "worker/rig/lua/shell_command.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tessaron::app {
namespace {

[[nodiscard]] std::expected<CommandOutcome, CommandFailure> run(lua_State* state, const char* command,
                                                                bool capture) {
    const auto* stop_waiting =
        static_cast<const std::function<bool()>*>(lua_touserdata(state, lua_upvalueindex(1)));
    return run_shell_command(CommandSpec{command, capture, COMMAND_OUTPUT_LIMIT, *stop_waiting});
}

// The results of a command that did not run to its end, or the error of one that was stopped.
int failed(lua_State* state, const char* command, const CommandFailure& failure) {
    switch (failure.kind) {
        case CommandFailure::Kind::Stopped:
            lua_pushstring(state, OUT_OF_TIME_TEXT);
            return lua_error(state);
        case CommandFailure::Kind::OutputTooLarge:
            luaL_pushfail(state);
            lua_pushfstring(state, "%s: wrote more than %d bytes", command,
                            static_cast<int>(COMMAND_OUTPUT_LIMIT));
            lua_pushinteger(state, EFBIG);
            return 3;
        case CommandFailure::Kind::Start:
            break;
    }
    errno = failure.error_number;
    return luaL_fileresult(state, 0, command);
}

// The results of os.execute and of a command's close for the wait status `status`.
int status_results(lua_State* state, int status) {
    errno = 0;  // else the status would be read as a failure to run
    return luaL_execresult(state, status);
}

int execute(lua_State* state) {
    const char* command = luaL_optstring(state, 1, nullptr);
    if (command == nullptr) {
        lua_pushboolean(state, ::access("/bin/sh", X_OK) == 0);
        return 1;
    }
    const auto ran = run(state, command, false);
    return ran ? status_results(state, ran->wait_status) : failed(state, command, ran.error());
}

// A command's file handle's close: user value 1 holds its wait status, 2 its output.
int close_command(lua_State* state) {
    auto* handle = static_cast<luaL_Stream*>(luaL_checkudata(state, 1, LUA_FILEHANDLE));
    std::fclose(handle->f);
    lua_getiuservalue(state, 1, 1);
    return status_results(state, static_cast<int>(lua_tointeger(state, -1)));
}

int open_command(lua_State* state) {
    const char* command = luaL_checkstring(state, 1);
    const std::string mode = luaL_optstring(state, 2, "r");
    luaL_argcheck(state, mode == "r" || mode == "w", 2, "invalid mode");
    luaL_argcheck(state, mode == "r", 2, "a rig script can only read from a command");
    luaL_Stream* handle = push_file_handle(state, 2);
    const auto ran = run(state, command, true);
    if (!ran) {
        return failed(state, command, ran.error());
    }
    lua_pushinteger(state, ran->wait_status);
    lua_setiuservalue(state, -2, 1);
    // The output is a string of the state's, held by the handle, so that it counts against the
    // state's memory however many handles the script keeps.
    const char* output = lua_pushlstring(state, ran->output.data(), ran->output.size());
    lua_setiuservalue(state, -2, 2);
    handle->f = ::fmemopen(const_cast<char*>(output), ran->output.size(), "r");
    if (handle->f == nullptr) {
        return luaL_fileresult(state, 0, command);
    }
    handle->closef = close_command;
    return 1;
}

}  // namespace

void install_shell_commands(lua_State* state, int os, int io, const std::function<bool()>* stop_waiting) {
    lua_pushlightuserdata(state, const_cast<std::function<bool()>*>(stop_waiting));
    lua_pushcclosure(state, guarded<execute>, 1);
    lua_setfield(state, os, "execute");
    lua_pushlightuserdata(state, const_cast<std::function<bool()>*>(stop_waiting));
    lua_pushcclosure(state, guarded<open_command>, 1);
    lua_setfield(state, io, "popen");
}

}  // namespace tessaron::app
