/*
 * Checks the replaced pattern functions in two ways: by comparing their answers with those of an
 * untouched Lua state, and by letting a count hook end matches that would otherwise backtrack
 * almost without end. Both tests build states with plain_state and run chunks through outcome,
 * which turns results and errors alike into text that can be compared. The untouched state serves
 * as the reference, so the expected answers are not written out by hand.
 */
#include "worker/rig/lua/lua_patterns.hpp"

#include "worker/rig/lua/lua_chunk.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace tessaron::app {
namespace {

// Lets unique_ptr close the state, so it is released on every way out of a test.
struct StateCloser {
    void operator()(lua_State* state) const { lua_close(state); }
};
using OwnedState = std::unique_ptr<lua_State, StateCloser>;

OwnedState plain_state() {
    OwnedState state(luaL_newstate());
    // Must come before install_bounded_patterns, which needs the string table to exist.
    luaL_openlibs(state.get());
    return state;
}

// What `chunk` returns, as text: its results joined by commas, or its error.
std::string outcome(lua_State* state, const std::string& chunk) {
    // pcall puts true or false in front, so an error becomes a result like any other: find('hello
    // world', 'o', 6) shows as 'true,8,8'. table.pack records the count in r.n, and the loop and
    // concat use it because a nil result would make the table's length unreliable; tostring is
    // needed because concat rejects nil and booleans.
    const std::string text = "local r = table.pack(pcall(function() " + chunk +
                             " end)) for i = 1, r.n do r[i] = tostring(r[i]) end "
                             "return table.concat(r, ',', 1, r.n)";
    const auto results = evaluate_chunk(state, text, "=patterns");
    // Covers failures outside the inner pcall, such as a chunk that does not compile.
    if (!results) {
        return to_string(results.error());
    }
    // Copies the text while it is still on the stack; once the stack is cleared Lua may free it.
    std::string shown = lua_tostring(state, -1);
    // The same state runs many chunks in turn, so each one has to start with an empty stack.
    lua_settop(state, 0);
    return shown;
}

// Every case gives what Lua's own functions give: results, captures, positions and errors.
TEST(LuaPatterns, AnswerAsLuasOwnFunctionsDo) {
    OwnedState own = plain_state();
    OwnedState bounded = plain_state();
    // Only this state is changed; `own` keeps the functions that luaL_openlibs gave it.
    install_bounded_patterns(bounded.get());
    // The limits are reached one at a time. 33 captures exceed the 32 allowed, yet opening and
    // closing the first 32 nests only about 65 matches, so the depth limit of 200 does not hide
    // that error. 250 optional items that all match nest one level each and do pass 200. Zero
    // bytes are written '\\0' so that Lua makes them, since a real one would cut the C string
    // short.
    const char* cases[] = {
        // find: plain, special, anchored, with init, with captures
        "return string.find('hello world', 'o w')",
        "return string.find('hello world', 'o', 6)",
        "return string.find('hello world', 'l+')",
        "return string.find('hello', '')",
        "return string.find('hello', '', 10)",
        "return string.find('hello', '', 6)",
        "return string.find('hello', 'l', -2)",
        "return string.find('hello', 'l', -20)",
        "return string.find('a.b', '.', 1, true)",
        "return string.find('hello', '^h(e)(l+)')",
        "return string.find('hello', '^e')",
        "return string.find('x = 14074000', '(%w+)%s*=%s*(%d+)')",
        "return string.find('a\\0b', '\\0')",
        "return string.find('a\\0b', '%z')",
        // match: classes, sets, quantifiers, anchors, position captures, back-references
        "return string.match('Frequency: 14074000', 'Frequency:%s*(%d+)')",
        "return string.match('  trim me  ', '^%s*(.-)%s*$')",
        "return string.match('key=value', '(%a+)=(%a+)')",
        "return string.match('[x]', '[]]')",
        "return string.match('a-b', '[a%-]+')",
        "return string.match('hello', '[^aeiou]+')",
        "return string.match('A1b2', '%u%d%l%d')",
        "return string.match('abc', '()b()')",
        "return string.match('abcabc', '(abc)%1')",
        "return string.match('THE (quick) fox', '%((%a+)%)')",
        "return string.match('f(a(b)c)d', '%b()')",
        "return string.match('THE (quick) fox', '%f[%a]%a+')",
        "return string.match('hello', 'l?l?o')",
        "return string.match('aaa', 'a-$')",
        "return string.match('aaa', '^a-b?')",
        "return string.match('12ab', '%x+')",
        "return string.match('tab\\there', '%c')",
        "return string.match('a.b', '%p')",
        "return string.match('a b', '%S+$')",
        "return string.match('abc', '.', 10)",
        "return string.match('$x', '$x')",
        "return string.match('x$', 'x$')",
        // gmatch, with init and empty matches
        "local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[#t+1] = k .. v end "
        "return table.concat(t, ';')",
        "local t = {} for w in string.gmatch('one two', '%a*') do t[#t+1] = '<' .. w .. '>' end "
        "return table.concat(t)",
        "local t = {} for w in string.gmatch('one two three', '%a+', 5) do t[#t+1] = w end "
        "return table.concat(t, ',')",
        "local t = {} for w in string.gmatch('abc', '', 10) do t[#t+1] = w end return #t",
        "local t = {} for w in string.gmatch('^a^a', '^a') do t[#t+1] = w end return #t",
        // gsub with strings, tables, functions, limits and anchors
        "return string.gsub('hello world', 'o', '0')",
        "return string.gsub('hello world', '(%w+)', '<%1>')",
        "return string.gsub('hello', '', '-')",
        "return string.gsub('hello world', '%w+', '%0 %0', 1)",
        "return string.gsub('abc', '%w', '%%')",
        "return string.gsub('$name is $age', '%$(%w+)', {name = 'Ada', age = false})",
        "return string.gsub('1 2 3', '%d', function(d) return d * 2 end)",
        "return string.gsub('abc', 'b', 7)",
        "return string.gsub('aaa', '^a', 'b')",
        "return string.gsub('abc', '()', '%1')",
        "return ('x'):rep(3):gsub('x', 'y')",
        "return string.match('abc', '((a)(b))')",
        "return string.match('a-z', '[%a-]+')",
        "return string.match('-a', '[a-]+')",
        "return string.match('-a', '[-a]+')",
        "return string.match('((x)', '%b()')",
        "return string.find('word', '%f[%W]')",
        "return string.match('', '^')",
        "return string.match('', 'a*')",
        "return string.find('abc', 'b', 4)",
        "return string.gsub('a b', '%w', {a = 1})",
        "return string.gsub('abc', '^(a)', function(x) return x:upper() end)",
        "local t = {} for a, p in ('ab'):gmatch('(%a)()') do t[#t+1] = a .. p end return table.concat(t)",
        "return string.match('caf\xc3\xa9', '[\x80-\xff]+')",
        "return string.match('x', '[%]')",
        // errors
        "return string.find('a', '%')",
        "return string.find('a', '[a')",
        "return string.find('a', '(a')",
        "return string.find('a', 'a)')",
        "return string.find('a', '%1')",
        "return string.find('a', '%f')",
        "return string.find('a', '%b')",
        "return string.gsub('a', 'a', '%2')",
        "return string.gsub('a', 'a', '%x')",
        "return string.gsub('a', 'a', '%')",
        "return string.gsub('a', 'a', true)",
        "return string.gsub('a', 'a', function() return {} end)",
        "return string.match(string.rep('a', 300), string.rep('(a)', 33))",
        "return string.match(string.rep('a', 300), string.rep('a?', 250))",
        "return string.find(nil, 'a')",
        "return ('abc'):find(1)",
    };
    for (const char* chunk : cases) {
        // The chunk is added to the message, as the two outcomes alone would not tell which case
        // failed.
        EXPECT_EQ(outcome(bounded.get(), chunk), outcome(own.get(), chunk)) << chunk;
    }
}

// A match that would backtrack for longer than the machine lasts runs the count hook as it goes,
// so the hook's error ends it.
TEST(LuaPatterns, RunTheCountHookSoThatADeadlineEndsABacktrackingMatch) {
    OwnedState bounded = plain_state();
    install_bounded_patterns(bounded.get());
    // The hook raises the first time it runs, so reaching it at all ends the match. The lambda
    // captures nothing, which lets it convert to the plain function pointer that lua_sethook
    // takes.
    lua_sethook(
        bounded.get(),
        [](lua_State* state, lua_Debug*) {
            lua_pushliteral(state, "the script ran for too long");
            lua_error(state);
        },
        LUA_MASKCOUNT, 1'000'000);
    const auto started = std::chrono::steady_clock::now();
    // 40 repeats nest about 41 matches, well under the depth limit of 200, so 'pattern too
    // complex' cannot end the search first. With no 'b' in the subject, every way of sharing out
    // the a's would have to be tried. The leading 'false' shows that pcall caught the hook's
    // error.
    EXPECT_EQ(outcome(bounded.get(), "return string.find(string.rep('a', 40), string.rep('a*', 40) .. 'b')"),
              "false,the script ran for too long");
    // Repeats this with lazy quantifiers, which go through shortest instead of longest, and
    // through gsub, which has its own loop over the starts.
    EXPECT_EQ(
        outcome(bounded.get(), "return string.gsub(string.rep('a', 40), string.rep('a-', 40) .. 'b', '')"),
        "false,the script ran for too long");
    // Bounds both searches together. If the hook did not run, the test would hang before it got
    // here, so this line catches a hook that runs too late.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace tessaron::app
