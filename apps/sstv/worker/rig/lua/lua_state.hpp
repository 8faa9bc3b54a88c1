// An owned Lua 5.4 state for the rig script, in safe mode: the base library and coroutine, table,
// io, os, string, utf8, math and package, no debug, no C modules, source text only, no os.exit,
// no finalisers of the script's own, coroutine closes bounded by the C stack, pattern matches that
// the count hook can end, and a cap on the memory it may take.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

struct lua_State;

namespace tessaron::app {

// Most memory the rig script's state may hold; past it allocations fail with a memory error.
inline constexpr std::size_t LUA_MEMORY_LIMIT = 64u << 20;

class LuaState {
  public:
    // The state with its libraries opened and restricted; the error's rendered text on failure.
    static std::expected<LuaState, std::string> create(std::size_t memory_limit = LUA_MEMORY_LIMIT);

    LuaState(LuaState&&) noexcept;
    LuaState& operator=(LuaState&&) noexcept;
    ~LuaState();

    lua_State* get() const { return m_state.get(); }

  private:
    struct Allocator;
    struct Closer {
        void operator()(lua_State* state) const;
    };

    LuaState(std::unique_ptr<Allocator> allocator, lua_State* state);

    // Declared first so that it outlives the state it serves.
    std::unique_ptr<Allocator> m_allocator;
    std::unique_ptr<lua_State, Closer> m_state;
};

}  // namespace tessaron::app
