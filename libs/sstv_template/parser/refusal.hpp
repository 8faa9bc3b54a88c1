// How the template readers give up: the first mistake throws its message, and parse_template turns
// it into the one error of the parse. Nothing outside the parser sees the exception.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tessaron::tmpl::parser {

struct Refusal {
    std::string message;
};

[[noreturn]] inline void refuse(std::string message) {
    throw Refusal{std::move(message)};
}

// `text` between backticks, as messages quote names and values.
inline std::string ticked(std::string_view text) {
    return "`" + std::string(text) + "`";
}

}  // namespace tessaron::tmpl::parser
