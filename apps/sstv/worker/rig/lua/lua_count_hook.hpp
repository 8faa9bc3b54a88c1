// Running a state's count hook from inside a long C function, as the interpreter runs it between
// instructions, so that the hook's deadline reaches work the instruction count never sees.
#pragma once

struct lua_State;

namespace tessaron::app {

// Runs the count hook if one is set; it may raise, ending the running call.
void run_count_hook(lua_State* state);

}  // namespace tessaron::app
