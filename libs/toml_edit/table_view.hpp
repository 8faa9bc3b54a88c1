// How a TOML document defines one table path: by a header, by dotted keys, implicitly through a
// deeper header, or not as a table at all; and where the bytes of a section or an item lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toml_edit/statement_index.hpp"

namespace tessaron::toml_edit {

enum class TableShape : std::uint8_t {
    Absent,
    Header,         // [path]
    Dotted,         // made by keys such as `path.key = 1` in an outer section
    Implicit,       // made only by deeper headers such as [path.sub]
    Inline,         // path = { ... }
    Value,          // path = anything that is not a table
    ArrayOfTables,  // [[path]]
};

struct TableView {
    TableShape shape = TableShape::Absent;
    // Header: the header; Dotted: the first key-value through it; Inline, Value: the key-value.
    std::size_t statement = 0;
};

// Whether `shape` is a table of the document's own, which keys can be added to.
bool is_standard_table(TableShape shape);

// Whether `prefix` is `path` or one of its ancestors.
bool is_path_prefix(std::span<const std::string> prefix, std::span<const std::string> path);

// The definition of the non-empty `path`. Tables are looked up from the root down: for a path
// below an array of tables or a non-table the answer says nothing useful.
TableView view_table(const StatementIndex& index, std::span<const std::string> path);

// The end of the last line of a section: its header's line, or its last key-value.
std::size_t section_end(const StatementIndex& index, std::size_t section);

// The names of the entries directly in table `path` (empty: the root), in document order.
std::vector<std::string> table_entries(const StatementIndex& index, std::span<const std::string> path);

// The bytes of every statement that defines `path` or anything below it: whole sections of
// headers at or below it, key-value lines at or below it. Sorted and disjoint.
std::vector<Span> item_spans(const StatementIndex& index, std::span<const std::string> path);

}  // namespace tessaron::toml_edit
