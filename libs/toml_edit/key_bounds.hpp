// A check that TOML text must pass before the full parser sees it. That parser recurses once per
// key segment and per nesting level, so a key of some ten thousand dotted parts, written by hand
// or by a hostile program, would end the process instead of giving an error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::toml_edit {

// Levels of tables and arrays a value may lie below: a header's segments, then a key's, then
// those of keys in inline tables, and one per array.
inline constexpr std::size_t MAX_KEY_DEPTH = 64;
// Bytes of one header's or key's path as written, quotes and dots included.
inline constexpr std::size_t MAX_KEY_BYTES = 4096;

struct KeyBoundsViolation {
    std::string description;
    std::size_t line = 0;    // from 1
    std::size_t column = 0;  // from 1, in code points, where the key starts
};

// The first header, key or nesting in `text` that goes beyond the bounds above, or none. Text
// that is not TOML is looked at only as far as it can be read; the parser reports the rest.
std::optional<KeyBoundsViolation> find_key_bounds_violation(std::string_view text);

}  // namespace tessaron::toml_edit
