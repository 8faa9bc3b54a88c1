// Lua's pattern functions, string.find, string.match, string.gmatch and string.gsub, with the
// meaning the Lua manual gives them, for a state whose running time is bounded. Lua's own matcher
// backtracks inside one C call that no instruction count sees, so a pattern such as
// string.rep('a*', 40) .. 'b' against forty a's would run for longer than the machine lasts, and
// nothing could end it. These count their steps as the interpreter counts instructions and run
// the state's count hook at the same rate, so a call's deadline ends a match as it ends a loop.
#pragma once

struct lua_State;

namespace tessaron::app {

// Replaces find, match, gmatch and gsub in the string table, which strings reach as methods too.
// Raises on a memory error: call it inside protected code.
void install_bounded_patterns(lua_State* state);

}  // namespace tessaron::app
