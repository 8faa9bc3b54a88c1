// The part of the Fluent resource syntax that the embedded catalogues use: one message per line,
// written `id = pattern`, with `{ $name }` variables and string-literal placeables. Anything else
// (comments, terms, attributes, selectors, multi-line values) is refused, not skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::shell {

// One piece of a message's pattern. String literals are resolved into the text around them.
struct PatternElement {
    enum class Kind : std::uint8_t { Text, Variable };

    Kind kind = Kind::Text;
    std::string value;  // the text, or the variable's name without "$"

    friend bool operator==(const PatternElement&, const PatternElement&) = default;
};

struct FluentMessage {
    std::string id;
    std::vector<PatternElement> pattern;  // never empty

    friend bool operator==(const FluentMessage&, const FluentMessage&) = default;
};

struct FluentParseError {
    enum class Kind : std::uint8_t { Syntax, DuplicateId };

    Kind kind = Kind::Syntax;
    std::size_t line = 0;     // counted from 1
    std::string_view reason;  // a fixed text

    friend bool operator==(const FluentParseError&, const FluentParseError&) = default;
};

// "line {}: {}" with the line and the reason.
std::string to_string(const FluentParseError& error);

// The messages of `resource` in file order. Lines may end with LF or CR LF; blank lines (empty or
// only blanks) separate nothing and are skipped. A second message with an id already seen is a
// DuplicateId error.
[[nodiscard]] std::expected<std::vector<FluentMessage>, FluentParseError> parse_fluent_resource(
    std::string_view resource);

}  // namespace tessaron::shell
