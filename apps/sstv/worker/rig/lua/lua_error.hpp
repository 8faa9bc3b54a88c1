// How Lua errors become text, and the errors this program raises inside Lua: bad arguments,
// failed conversions and port errors travel as an error object whose text is shown as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct lua_State;

namespace tessaron::app {

// A Lua error as this program meets it: how the load or call failed, and the text it carried.
enum class LuaErrorKind : std::uint8_t {
    Syntax = 0,      // the chunk did not compile
    Memory = 1,      // the state ran out of memory or stack
    Runtime = 2,     // any other error value
    Raised = 3,      // an error object of this program, whose text is shown as it is
    Conversion = 4,  // a result that could not be converted, worded by conversion_error_text
};

struct LuaError {
    LuaErrorKind kind = LuaErrorKind::Runtime;
    std::string message;

    friend bool operator==(const LuaError&, const LuaError&) = default;
};

// The display text: "syntax error: {message}", "memory error: {message}", "runtime error:
// {message}", or the message alone for a raised error object and a conversion.
std::string to_string(const LuaError& error);

// "error converting Lua {from} to {to}", with " ({reason})" when there is a reason.
std::string conversion_error_text(std::string_view from, std::string_view to, std::string_view reason = {});

// "bad argument {argument} to `{function}`: {cause}"; `argument` reads "#2" or "`self`".
std::string bad_argument_text(std::string_view argument, std::string_view function, std::string_view cause);

// Raises an error object carrying `text`; `tostring` of it gives the text. Never returns.
[[noreturn]] void raise_error(lua_State* state, const std::string& text);

// The error value on top of the stack after a failed load or call with `status`. Allocates
// nothing inside Lua, so it is safe outside protected code.
LuaError render_error(lua_State* state, int status);

// Registers the error object's metatable; part of creating a state.
void register_error_object(lua_State* state);

}  // namespace tessaron::app
