// Evaluating a script text the way an interactive Lua does: first as an expression ("return "
// before it), and only when that does not compile, as a block. Source text only, never bytecode.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "worker/rig/lua/lua_error.hpp"

namespace tessaron::app {

// Compiles and runs `text` as the chunk `name` ("=rigcontrol.lua" makes messages read
// "rigcontrol.lua:2: …") and leaves its results on the stack; their count, or the error.
[[nodiscard]] std::expected<int, LuaError> evaluate_chunk(lua_State* state, std::string_view text,
                                                          const char* name);

}  // namespace tessaron::app
