// A TOML document edited in place: each operation splices the bytes of the statements it concerns
// and re-indexes, so comments, blank lines, key order, spelling of numbers and unknown tables stay
// exactly as written. Values arrive already rendered (see render.hpp).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toml_edit/statement_index.hpp"
#include "toml_edit/table_view.hpp"

namespace tessaron::toml_edit {

class Document {
  public:
    // An empty document.
    Document();

    // `text`, which a full TOML parser has accepted; nothing when the indexer cannot place a line.
    static std::optional<Document> create(std::string text);

    const std::string& text() const { return m_text; }
    const StatementIndex& index() const { return m_index; }
    TableView table(std::span<const std::string> path) const { return view_table(m_index, path); }
    std::vector<std::string> entries(std::span<const std::string> table) const {
        return table_entries(m_index, table);
    }

    // Sets `key` in `table` (empty: the root) to the rendered `value`, making the table a standard
    // one first. An existing key-value keeps its line start and the lines before it; its old value
    // and any comment after it on the same line are replaced. A new key goes after the table's last
    // key-value.
    void set(std::span<const std::string> table, std::string_view key, std::string_view value);

    // Removes `key` and everything below it when `table` is the root or a standard table.
    void remove(std::span<const std::string> table, std::string_view key);

    // Makes `path` and each of its ancestors a standard table. A missing one gets a header after
    // its parent's sections (at the end of the document for a top-level table); a value, inline
    // table or array of tables in its place is removed first.
    void ensure_table(std::span<const std::string> path);

    // Removes every statement that defines `path` or anything below it, whatever it is.
    void remove_item(std::span<const std::string> path);

    // Removes each entry of `table` (the root or a standard table) whose name is not in `keep`; the
    // others keep their order, and the table itself stays.
    void retain_entries(std::span<const std::string> table, std::span<const std::string> keep);

  private:
    explicit Document(std::string text, StatementIndex index);

    void splice(std::size_t begin, std::size_t end, std::string_view replacement);
    void reindex();
    void erase_spans(std::span<const Span> spans);
    void insert_lines(std::size_t position, std::string lines);
    void insert_header(std::span<const std::string> path);
    void append_key(std::span<const std::string> table, std::string_view key, std::string_view value);
    std::size_t root_end() const;
    std::size_t attached_comments_start(std::size_t line_start) const;
    bool line_before_is_blank(std::size_t line_start) const;
    std::size_t previous_line_start(std::size_t line_start) const;
    bool line_is_blank(std::size_t line_start) const;
    std::string indent_of(const Statement& statement) const;

    std::string m_text;
    StatementIndex m_index;
};

}  // namespace tessaron::toml_edit
