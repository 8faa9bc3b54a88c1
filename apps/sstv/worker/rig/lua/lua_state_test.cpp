/*
 * Runs Lua chunks in a created state and compares their first result, or their rendered error, as
 * text. Chunks of one test mostly share a state, so globals such as package.path carry over from
 * one to the next. The file and command tests use real files, a FIFO, /dev/zero and the shell.
 * Where a read could hang, the chunks run inside returned_unblocked, which gathers their outcomes
 * first so that they can be compared afterwards in the same order.
 */
#include "worker/rig/lua/lua_state.hpp"

#include "testing/fifo.hpp"
#include "testing/scratch_folder.hpp"
#include "worker/rig/lua/lua_chunk.hpp"
#include "worker/rig/testing/silent_stdin.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tessaron::app {
namespace {

// The chunk's first result as text, or the rendered error.
std::string run(LuaState& lua, const std::string& text) {
    lua_State* state = lua.get();
    const auto results = evaluate_chunk(state, text, "=rigcontrol.lua");
    if (!results) {
        return to_string(results.error());
    }
    // Counts from the top of the stack: of three results the first is at -3. luaL_tolstring leaves
    // its string on the stack, so the text is copied before lua_settop drops it. No results at all
    // show as "", the same as an empty string.
    std::string shown = *results > 0 ? luaL_tolstring(state, -*results, nullptr) : "";
    lua_settop(state, 0);
    return shown;
}

TEST(LuaState, OpensTheSafeLibrariesOnly) {
    LuaState lua = *LuaState::create();
    // A chunk without "return" is taken as an expression, so its value still comes back.
    EXPECT_EQ(run(lua, "type(debug)"), "nil");
    // One "table" for each of the eight libraries, joined without a separator; a missing library
    // would put "nil" into the row.
    EXPECT_EQ(run(lua,
                  "type(coroutine) .. type(table) .. type(io) .. type(os) .. type(string) .. type(utf8) .. "
                  "type(math) .. type(package)"),
              "tabletabletabletabletabletabletabletable");
    EXPECT_EQ(run(lua, "package.loadlib('libc.so.6', 'puts')"),
              "runtime error: rigcontrol.lua:1: package.loadlib is disabled in safe mode");
    EXPECT_EQ(run(lua, "os.exit(3)"), "runtime error: rigcontrol.lua:1: os.exit is disabled in safe mode");
    const std::string missing = run(lua, "require('no_such_module')");
    EXPECT_NE(missing.find("\n\tcan't load C modules in safe mode"), std::string::npos) << missing;
    // Each searcher's message starts on a new line with a tab, so two such starts in a row would
    // mean that a searcher added an empty entry.
    EXPECT_EQ(missing.find("\n\t\n\t"), std::string::npos) << missing;
}

TEST(LuaState, LoadsSourceTextOnly) {
    LuaState lua = *LuaState::create();
    const std::string bytecode_refused = "attempt to load a binary chunk (mode is 't')";
    // Asks for mode 'b', which the replaced load overwrites with "t", so load returns nil and a
    // message instead of a function.
    EXPECT_EQ(run(lua, "local f = load(string.dump(function() return 1 end), 'x', 'b') return f == nil"),
              "true");
    EXPECT_EQ(run(lua, "return select(2, load(string.dump(function() return 1 end)))"), bytecode_refused);
    EXPECT_EQ(run(lua, "return load('return 40 + 2')()"), "42");
    // The environment is the fourth argument and has to survive the change made to the third.
    EXPECT_EQ(run(lua, "local env = {x = 7} return load('return x', 'c', 'bt', env)()"), "7");
    // With two arguments load must still see no fourth one: a nil passed there would become the
    // chunk's environment, and reading x would raise an error instead of giving nil.
    EXPECT_EQ(run(lua, "return load('return x', 'c')()"), "nil");

    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("tessaron-lua-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string dumped = folder / "dumped.lua";
    EXPECT_EQ(run(lua, "local f = io.open('" + dumped +
                           "', 'wb') f:write(string.dump(function() return 1 end)) "
                           "f:close() return select(2, loadfile('" +
                           dumped + "'))"),
              bytecode_refused);
    // dofile raises its error where loadfile returns it, so the message comes with a prefix and is
    // searched for, not compared whole.
    const std::string dofile_error = run(lua, "dofile('" + dumped + "')");
    EXPECT_NE(dofile_error.find(bytecode_refused), std::string::npos) << dofile_error;
    EXPECT_EQ(
        run(lua, "package.path = '" + folder.string() + "/?.lua' require('dumped')").find(bytecode_refused) !=
            std::string::npos,
        true);
    // A module in source text still loads from the same search path, so the refusal above comes
    // from the bytecode and not from the path.
    std::ofstream(folder / "helper.lua") << "return { answer = 42 }\n";
    EXPECT_EQ(run(lua, "package.path = '" + folder.string() + "/?.lua' return require('helper').answer"),
              "42");
    std::filesystem::remove_all(folder);
}

// `text` with each of the words given made its value.
std::string filled(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [word, value] : values) {
        // The search goes on behind the value just put in, so a value that holds its own word
        // cannot loop for ever. The map goes through its words in alphabetical order, MODULE first
        // and REASON last, so a value must not hold a word that comes later.
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + value.size())) {
            text.replace(at, word.size(), value);
        }
    }
    return text;
}

TEST(LuaState, RunsShortCommandsAndReadsWhatTheyWrite) {
    LuaState lua = *LuaState::create();
    // A failed command gives nil, "exit" or "signal", and the number. In the line count,
    // io.lines(nil) reads the empty standard input and adds 0, then "a" and "b" add their length
    // of 1 each, which makes 2. The command yes never ends by itself, so only the output limit can
    // finish it.
    const struct {
        const char* script;
        const char* outcome;
    } cases[] = {
        {"return os.execute()", "true"},
        {"return table.concat({tostring(os.execute('exit 3')), select(2, os.execute('exit 3'))}, ' ')",
         "nil exit 3"},
        {"local p = io.popen('echo one; echo two') local first, rest = p:read('l'), p:read('a') "
         "local ok, how, code = p:close() return table.concat({first, rest, tostring(ok), how, code}, '|')",
         "one|two\n|true|exit|0"},
        {"local n = 0 for line in io.lines(nil) do n = n + 1 end "
         "for line in io.popen('printf \"a\\nb\\n\"'):lines() do n = n + #line end return n",
         "2"},
        {"return table.concat({select(2, io.popen('kill -9 $$'):close())}, ' ')", "signal 9"},
        {"return select(2, io.popen('yes'))", "yes: wrote more than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(lua, c.script), c.outcome) << c.script;
    }
    const std::string writing = run(lua, "io.popen('cat', 'w')");
    EXPECT_NE(writing.find("a rig script can only read from a command"), std::string::npos) << writing;
}

TEST(LuaState, EndsACommandOnceToldToStopWaiting) {
    for (const char* script : {"os.execute('sleep 1000')", "io.popen('sleep 1000')"}) {
        // Fixed before the state is made, and anew for each script, so the second command gets its
        // own 200 ms.
        const auto stop_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        LuaState lua = *LuaState::create(LUA_MEMORY_LIMIT,
                                         [stop_at] { return std::chrono::steady_clock::now() >= stop_at; });
        // io.popen meets the error by itself, with no read after it, because it runs the command
        // to its end before it returns.
        EXPECT_EQ(run(lua, script), "runtime error: the script ran for too long") << script;
        // Measured from the moment of the stop; a command left alone would sleep for 1000 seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - stop_at, std::chrono::seconds(2)) << script;
    }
}

TEST(LuaState, OpensRegularFilesOnlyAndNeverWaitsOnOne) {
    testing::ScratchFolder scratch;
    const std::string folder = scratch.path().string();
    // Lua's file loaders skip a first line that starts with "#", so loading gives 42, while
    // io.lines counts both lines and io.read returns the first.
    std::ofstream(scratch.path() / "file.lua") << "#!/usr/bin/lua\nreturn 40 + 2\n";
    const testing::Fifo fifo(scratch.path() / "pipe.lua");
    std::filesystem::create_directory(scratch.path() / "folder.lua");
    testing::SilentStdin silent_stdin;
    LuaState lua = *LuaState::create();
    // What reads a regular file, and what each says of anything else. The last truncates the file.
    const struct {
        const char* script;
        // The exact result for the regular file. It is "" for select(2, io.open('NAME')), since a
        // successful open returns one value and leaves nothing to select.
        const char* outcome;
        // Text that the outcome must contain for the other files, once its words are filled in.
        const char* refused;
    } cases[] = {
        {"return io.open('NAME'):read('a'):sub(-7)", "40 + 2\n", "attempt to index a nil value"},
        {"return select(2, io.open('NAME'))", "", "NAME: REASON"},
        {"return select(2, io.open('NAME', 'a+'))", "", "NAME: REASON"},
        {"local n = 0 for line in io.lines('NAME') do n = n + 1 end return n", "2",
         "cannot open file 'NAME' (REASON)"},
        {"io.input('NAME') local line = io.read('l') io.input(io.stdin) return line", "#!/usr/bin/lua",
         "cannot open file 'NAME' (REASON)"},
        {"return loadfile('NAME')()", "42", "attempt to call a nil value"},
        {"return select(2, loadfile('NAME'))", "", "cannot open NAME: REASON"},
        {"return dofile('NAME')", "42", "cannot open NAME: REASON"},
        {"package.path = 'PATH' return require('MODULE')", "42",
         "error loading module 'MODULE' from file 'NAME':\n\tcannot open NAME: REASON"},
        {"io.output('NAME') io.output(io.stdout) return 'written'", "written",
         "cannot open file 'NAME' (REASON)"},
    };
    // The empty REASON marks the regular file. The truncating case is the last one run on it, and
    // the later rows name other files, so no case finds it emptied.
    const std::map<std::string, std::string> files[] = {
        {{"NAME", folder + "/file.lua"}, {"MODULE", "file"}, {"PATH", folder + "/?.lua"}, {"REASON", ""}},
        {{"NAME", folder + "/pipe.lua"},
         {"MODULE", "pipe"},
         {"PATH", folder + "/?.lua"},
         {"REASON", "not a regular file"}},
        {{"NAME", folder + "/folder.lua"},
         {"MODULE", "folder"},
         {"PATH", folder + "/?.lua"},
         {"REASON", "Is a directory"}},
        {{"NAME", "/dev/zero"}, {"MODULE", "zero"}, {"PATH", "/dev/?"}, {"REASON", "not a regular file"}},
    };
    const char* from_stdin[] = {"return io.read()",
                                "return io.read('a')",
                                "return io.stdin:read('a')",
                                "for line in io.lines() do return line end return 'none'",
                                "return select('#', dofile())",
                                "return select('#', loadfile()())"};
    const auto outcomes = testing::returned_unblocked(
        [&] {
            fifo.release_readers();
            silent_stdin.release_readers();
        },
        [&] {
            std::vector<std::string> seen;
            for (const auto& file : files) {
                for (const auto& c : cases) {
                    seen.push_back(run(lua, filled(c.script, file)));
                }
            }
            for (const char* script : from_stdin) {
                seen.push_back(run(lua, script));
            }
            return seen;
        });
    ASSERT_TRUE(outcomes.has_value()) << "a read waited on a FIFO or on standard input";
    // Walks the outcomes in the order they were pushed, files outside and cases inside, one step
    // per case. After the loops it stands on the first standard input result.
    auto outcome = outcomes->begin();
    for (const auto& file : files) {
        for (const auto& c : cases) {
            const std::string script = filled(c.script, file);
            if (file.at("REASON").empty()) {
                EXPECT_EQ(*outcome, c.outcome) << script;
            } else {
                EXPECT_NE(outcome->find(filled(c.refused, file)), std::string::npos)
                    << script << ": " << *outcome;
            }
            ++outcome;
        }
    }
    // At the end of input a line read gives nil and read('a') gives "". An empty chunk from dofile
    // or loadfile returns nothing, so its results count 0.
    EXPECT_EQ(std::vector<std::string>(outcome, outcomes->end()),
              (std::vector<std::string>{"nil", "", "", "none", "0", "0"}));
}

TEST(LuaState, RendersErrorsByKind) {
    LuaState lua = *LuaState::create();
    EXPECT_EQ(run(lua, "x ="), "syntax error: rigcontrol.lua:1: unexpected symbol near <eof>");
    EXPECT_EQ(run(lua, "\nerror('boom')"), "runtime error: rigcontrol.lua:2: boom");
    // Lua's error adds the position only to a string, so the table and the number 12 come without
    // "rigcontrol.lua:1:".
    EXPECT_EQ(run(lua, "error({})"), "runtime error: (error object is a table value)");
    EXPECT_EQ(run(lua, "error(12)"), "runtime error: 12");
    EXPECT_TRUE(run(lua, "{ transmit = 1 }").starts_with("table: "))
        << "a bare table constructor is an expression";
}

TEST(LuaState, KeepsTheMeaningOfTheLoopsItBounds) {
    LuaState lua = *LuaState::create();
    // An empty result needs no repetition; a loop that counted to 1e18 would not end in any useful
    // time.
    EXPECT_EQ(run(lua, "return #string.rep('', 1e18) .. #string.rep('', 1e18, '')"), "00");
    EXPECT_EQ(run(lua, "return string.rep('ab', 3, ',') .. string.rep('x', 0)"), "ab,ab,ab");
    // Moves longer than one chunk, up and down over themselves and into another table.
    EXPECT_EQ(run(lua,
                  "local t = {} for i = 1, 25000 do t[i] = i end "
                  "table.move(t, 1, 25000, 3) assert(t[1] == 1 and t[3] == 1 and t[25002] == 25000) "
                  "table.move(t, 3, 25002, 1) assert(t[1] == 1 and t[25000] == 25000) "
                  "local u = table.move(t, 1, 25000, 11, {}) return tostring(u[10]) .. ' ' .. u[11] .. ' ' "
                  ".. u[25010]"),
              "nil 1 25000");
    // Moving maxinteger elements to position 2 would put the last one at maxinteger + 1, which no
    // integer key can hold.
    EXPECT_TRUE(run(lua, "table.move({}, 1, math.maxinteger, 2)").find("destination wrap around") !=
                std::string::npos);
}

TEST(LuaState, CapsItsMemory) {
    // The limit is 8388608 bytes. The search path would expand to 4096 times 65536 characters, or
    // 268435456 bytes. Eight command outputs of 1000000 bytes could still fit, the ninth cannot,
    // though each is below the output limit of a single command.
    LuaState lua = *LuaState::create(8u << 20);
    // A table's strings; the names a search path makes; what the commands a script keeps wrote.
    for (const char* script :
         {"local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 64) .. i end",
          "package.searchpath(string.rep('x', 1 << 16), string.rep('?', 1 << 12))",
          "local t = {} for i = 1, 100 do t[i] = io.popen('head -c 1000000 /dev/zero') end"}) {
        EXPECT_EQ(run(lua, script), "memory error: not enough memory") << script;
        // Frees what the failed script left behind, so that the next one starts with room under
        // the limit.
        lua_gc(lua.get(), LUA_GCCOLLECT);
    }
    EXPECT_EQ(run(lua, "return 1 + 1"), "2") << "the state stays usable";
}

}  // namespace
}  // namespace tessaron::app
