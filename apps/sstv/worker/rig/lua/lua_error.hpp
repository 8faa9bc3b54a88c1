// How Lua errors become text, and the errors this program raises inside Lua: bad arguments,
// failed conversions and port errors travel as an error object whose text is shown as it is.
#pragma once

#include <string>
#include <string_view>

struct lua_State;

namespace tessaron::app {

// "error converting Lua {from} to {to}", with " ({reason})" when there is a reason.
std::string conversion_error_text(std::string_view from, std::string_view to, std::string_view reason = {});

// "bad argument {argument} to `{function}`: {cause}"; `argument` reads "#2" or "`self`".
std::string bad_argument_text(std::string_view argument, std::string_view function, std::string_view cause);

// Raises an error object carrying `text`; `tostring` of it gives the text. Never returns.
[[noreturn]] void raise_error(lua_State* state, const std::string& text);

// The text of the error value on top of the stack after a failed load or call with `status`:
// "syntax error: {}", "memory error: {}", an error object's own text, or "runtime error: {}".
// Allocates nothing inside Lua, so it is safe outside protected code.
std::string render_error(lua_State* state, int status);

// Registers the error object's metatable; part of creating a state.
void register_error_object(lua_State* state);

}  // namespace tessaron::app
