// string.rep and table.move for a state whose running time is bounded. Both loop inside one C
// call as often as their arguments say: string.rep('', 1e18) copies nothing 10^18 times and
// table.move({}, 1, 1e15, 2) moves 10^15 nils, and no instruction count sees either. Here an
// empty result is made at once and a long move runs in chunks with the count hook between them.
#pragma once

struct lua_State;

namespace tessaron::app {

// Replaces string.rep and table.move. Raises on a memory error: call it inside protected code.
void install_bounded_loops(lua_State* state);

}  // namespace tessaron::app
