// How much of the C stack a thread running Lua has left. Lua counts its own nested C calls, but
// not every path a script can take: in this Lua, closing a coroutine from a to-be-closed
// variable's handler starts the count again, so nesting such closes can run the stack out. The
// functions on those paths check this guard first and raise a Lua error instead.
#pragma once

#include <cstddef>

namespace tessaron::app {

// What a Lua call on this thread may still take below a guard that passed: Lua's own limit of
// nested C calls, at its widest frames, with room to spare.
inline constexpr std::size_t C_STACK_RESERVE = 2u << 20;

// Whether less than C_STACK_RESERVE (half of a stack smaller than twice that) is left below the
// caller.
bool c_stack_nearly_full();

}  // namespace tessaron::app
