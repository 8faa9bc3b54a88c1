// An owned Lua 5.4 state for the rig script, in safe mode: the base library and coroutine, table,
// io, os, string, utf8, math and package, no debug, no C modules, source text only, no os.exit,
// no finalisers of the script's own, coroutine closes bounded by the C stack, pattern matches that
// the count hook can end, files by name regular only and never waited on, an empty standard
// input, shell commands that end with the call, and a cap on the memory it may take.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "worker/rig/lua/lua_error.hpp"

struct lua_State;

namespace tessaron::app {

// Most memory the rig script's state may hold; past it allocations fail with a memory error.
inline constexpr std::size_t LUA_MEMORY_LIMIT = 64u << 20;

// The error a call past its bound meets.
inline constexpr const char* OUT_OF_TIME_TEXT = "the script ran for too long";

class LuaState {
  public:
    // The state with its libraries opened and restricted, or what stopped it.
    // `stop_waiting` is asked while a shell command runs; once it answers true the command is
    // ended (no answer: commands run to their end).
    [[nodiscard]] static std::expected<LuaState, LuaError> create(std::size_t memory_limit = LUA_MEMORY_LIMIT,
                                                                  std::function<bool()> stop_waiting = {});

    LuaState(LuaState&&) noexcept;
    LuaState& operator=(LuaState&&) noexcept;
    ~LuaState();

    lua_State* get() const { return m_state.get(); }

  private:
    struct Allocator;
    struct Closer {
        void operator()(lua_State* state) const;
    };

    LuaState(std::unique_ptr<Allocator> allocator, std::unique_ptr<std::function<bool()>> stop_waiting,
             lua_State* state);

    // Declared first so that they outlive the state they serve.
    std::unique_ptr<Allocator> m_allocator;
    std::unique_ptr<std::function<bool()>> m_stop_waiting;
    std::unique_ptr<lua_State, Closer> m_state;
};

}  // namespace tessaron::app
