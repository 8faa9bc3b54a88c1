// Where each statement of a TOML document stands: table headers with their paths, key-value lines
// with their full key paths and the bytes of their values. It lets an editor rewrite single lines
// and leave every other byte as the user wrote it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::toml_edit {

// Decoded key segments: `a."b.c"` is {"a", "b.c"}.
using KeyPath = std::vector<std::string>;

enum class StatementKind : std::uint8_t { Table, ArrayOfTables, KeyValue };

// What a value's first byte makes of it; only tables and arrays matter to the editor.
enum class ValueShape : std::uint8_t { Plain, Array, InlineTable };

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

inline constexpr std::size_t ROOT_SECTION = std::numeric_limits<std::size_t>::max();

struct Statement {
    StatementKind kind = StatementKind::KeyValue;
    // Headers: the header's path. Key-values: the section's path followed by the key's segments.
    KeyPath path;
    // Key-values: how many segments of `path` the key itself spells; the rest are the section's.
    std::size_t key_depth = 0;
    // Key-values: the index of the header whose section holds the line, or ROOT_SECTION.
    std::size_t section = ROOT_SECTION;
    // From the start of the first line to just after the last line's terminator (or the text's end).
    Span lines;
    // Key-values: the value's bytes; a multi-line string or array may span several lines.
    Span value;
    // Where the statement's last line ends before its terminator, a trailing comment included.
    std::size_t content_end = 0;
    ValueShape shape = ValueShape::Plain;
};

struct StatementIndex {
    std::vector<Statement> statements;
    // The terminator of the document's first line, used for every line an editor adds.
    std::string_view line_ending = "\n";
};

// The statements of `text`, in document order. `text` is meant to be TOML that a full parser has
// accepted; the index checks only the syntax it needs and gives nothing for what it cannot place.
std::optional<StatementIndex> index_statements(std::string_view text);

}  // namespace tessaron::toml_edit
