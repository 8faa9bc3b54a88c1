#include "worker/rig/lua/lua_state.hpp"

#include "worker/rig/lua/lua_chunk.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>

namespace tessaron::app {
namespace {

// The chunk's first result as text, or the rendered error.
std::string run(LuaState& lua, const std::string& text) {
    lua_State* state = lua.get();
    const auto results = evaluate_chunk(state, text, "=rigcontrol.lua");
    if (!results) {
        return results.error();
    }
    std::string shown = *results > 0 ? luaL_tolstring(state, -*results, nullptr) : "";
    lua_settop(state, 0);
    return shown;
}

TEST(LuaState, OpensTheSafeLibrariesOnly) {
    LuaState lua = *LuaState::create();
    EXPECT_EQ(run(lua, "type(debug)"), "nil");
    EXPECT_EQ(run(lua,
                  "type(coroutine) .. type(table) .. type(io) .. type(os) .. type(string) .. type(utf8) .. "
                  "type(math) .. type(package)"),
              "tabletabletabletabletabletabletabletable");
    EXPECT_EQ(run(lua, "package.loadlib('libc.so.6', 'puts')"),
              "runtime error: rigcontrol.lua:1: package.loadlib is disabled in safe mode");
    EXPECT_EQ(run(lua, "os.exit(3)"), "runtime error: rigcontrol.lua:1: os.exit is disabled in safe mode");
    const std::string missing = run(lua, "require('no_such_module')");
    EXPECT_NE(missing.find("\n\tcan't load C modules in safe mode"), std::string::npos) << missing;
    EXPECT_EQ(missing.find("\n\t\n\t"), std::string::npos) << missing;
}

TEST(LuaState, LoadsSourceTextOnly) {
    LuaState lua = *LuaState::create();
    const std::string bytecode_refused = "attempt to load a binary chunk (mode is 't')";
    EXPECT_EQ(run(lua, "local f = load(string.dump(function() return 1 end), 'x', 'b') return f == nil"),
              "true");
    EXPECT_EQ(run(lua, "return select(2, load(string.dump(function() return 1 end)))"), bytecode_refused);
    EXPECT_EQ(run(lua, "return load('return 40 + 2')()"), "42");
    EXPECT_EQ(run(lua, "local env = {x = 7} return load('return x', 'c', 'bt', env)()"), "7");
    EXPECT_EQ(run(lua, "return load('return x', 'c')()"), "nil");

    const auto folder =
        std::filesystem::temp_directory_path() / ("tessaron-lua-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string dumped = folder / "dumped.lua";
    EXPECT_EQ(run(lua, "local f = io.open('" + dumped +
                           "', 'wb') f:write(string.dump(function() return 1 end)) "
                           "f:close() return select(2, loadfile('" +
                           dumped + "'))"),
              bytecode_refused);
    const std::string dofile_error = run(lua, "dofile('" + dumped + "')");
    EXPECT_NE(dofile_error.find(bytecode_refused), std::string::npos) << dofile_error;
    EXPECT_EQ(
        run(lua, "package.path = '" + folder.string() + "/?.lua' require('dumped')").find(bytecode_refused) !=
            std::string::npos,
        true);
    std::ofstream(folder / "helper.lua") << "return { answer = 42 }\n";
    EXPECT_EQ(run(lua, "package.path = '" + folder.string() + "/?.lua' return require('helper').answer"),
              "42");
    std::filesystem::remove_all(folder);
}

TEST(LuaState, RendersErrorsByKind) {
    LuaState lua = *LuaState::create();
    EXPECT_EQ(run(lua, "x ="), "syntax error: rigcontrol.lua:1: unexpected symbol near <eof>");
    EXPECT_EQ(run(lua, "\nerror('boom')"), "runtime error: rigcontrol.lua:2: boom");
    EXPECT_EQ(run(lua, "error({})"), "runtime error: (error object is a table value)");
    EXPECT_EQ(run(lua, "error(12)"), "runtime error: 12");
    EXPECT_TRUE(run(lua, "{ transmit = 1 }").starts_with("table: "))
        << "a bare table constructor is an expression";
}

TEST(LuaState, CapsItsMemory) {
    LuaState lua = *LuaState::create(8u << 20);
    EXPECT_EQ(run(lua, "local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 64) .. i end"),
              "memory error: not enough memory");
    EXPECT_EQ(run(lua, "return 1 + 1"), "2") << "the state stays usable";
}

}  // namespace
}  // namespace tessaron::app
