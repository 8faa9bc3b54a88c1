/*
 * Edits TOML text by replacing, inserting and erasing byte ranges that are looked up in an index
 * of its statements. A public edit first asks the index for the shape of a table or the spans of
 * an item, then changes the text, and the index is rebuilt at once. Positions, spans and
 * references to statements taken before a change are therefore stale after it and must be looked
 * up again. Setting a key first makes its table and the table's ancestors, then either replaces
 * the old value in place or appends a new line.
 */
#include "toml_edit/document.hpp"

#include <algorithm>

#include "base/invariant.hpp"
#include "toml_edit/render.hpp"

namespace tessaron::toml_edit {
namespace {

// Empty text counts as blank too, since nothing is found in it.
bool is_blank_text(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

KeyPath joined(std::span<const std::string> table, std::string_view key) {
    KeyPath path(table.begin(), table.end());
    path.emplace_back(key);
    return path;
}

std::string header_line(std::span<const std::string> path, std::string_view line_ending) {
    return "[" + render_key_path(path) + "]" + std::string(line_ending);
}

}  // namespace

Document::Document() : Document(std::string(), StatementIndex{}) {}

Document::Document(std::string text, StatementIndex index)
    : m_text(std::move(text)), m_index(std::move(index)) {}

// The index has to be made before the text is moved out of the parameter.
std::optional<Document> Document::create(std::string text) {
    auto index = index_statements(text);
    if (!index) {
        return std::nullopt;
    }
    return Document(std::move(text), std::move(*index));
}

// Makes the table first, then looks for a key-value with exactly this path. Only when there is
// none does it clear whatever else has the name and append a line.
void Document::set(std::span<const std::string> table, std::string_view key, std::string_view value) {
    ensure_table(table);
    const KeyPath target = joined(table, key);
    for (const Statement& statement : m_index.statements) {
        if (statement.kind == StatementKind::KeyValue && statement.path == target) {
            // Replaces from the value to the end of the line's content, which drops a trailing
            // comment but leaves the terminator: `k = 1 # old` set to 5 becomes `k = 5`. The
            // return must follow at once, as the splice replaces the index that the loop is
            // walking.
            splice(statement.value.begin, statement.content_end, value);
            return;
        }
    }
    // A table or a dotted group under that name makes way for the plain value; when that group
    // was all that made the table, the table is made again.
    remove_item(target);
    ensure_table(table);
    append_key(table, key, value);
}

void Document::remove(std::span<const std::string> table, std::string_view key) {
    // The entries of an inline table such as `t = {a = 1}` belong to one statement and have no
    // lines of their own, so a key in it is left alone.
    if (table.empty() || is_standard_table(view_table(m_index, table).shape)) {
        remove_item(joined(table, key));
    }
}

// Works from the outermost level inwards, because a new header is placed by its parent. An empty
// path means the root, which needs no header, and the loop does not run.
void Document::ensure_table(std::span<const std::string> path) {
    for (std::size_t depth = 1; depth <= path.size(); ++depth) {
        const auto level = path.first(depth);
        // Asked again at each level, as the header inserted for the level before has changed the
        // index.
        const TableShape shape = view_table(m_index, level).shape;
        if (is_standard_table(shape)) {
            continue;
        }
        // TOML does not let one name be both a value and a table, so the old definition goes with
        // all its contents: `receive = { mode = "PD90" }` is lost when `receive` becomes a table.
        if (shape != TableShape::Absent) {
            remove_item(level);
        }
        insert_header(level);
    }
}

void Document::remove_item(std::span<const std::string> path) {
    erase_spans(item_spans(m_index, path));
}

void Document::retain_entries(std::span<const std::string> table, std::span<const std::string> keep) {
    // Taken before the erasure, because afterwards the table may have vanished along with its
    // entries.
    const bool standard = !table.empty() && is_standard_table(view_table(m_index, table).shape);
    if (!table.empty() && !standard) {
        return;
    }
    std::vector<Span> spans;
    for (const std::string& name : table_entries(m_index, table)) {
        if (std::ranges::find(keep, name) == keep.end()) {
            const auto item = item_spans(m_index, joined(table, name));
            spans.insert(spans.end(), item.begin(), item.end());
        }
    }
    // The spans were gathered entry by entry, so they may be out of order or overlap, while
    // erase_spans needs them ascending and disjoint. [0, 10) and [4, 12) become [0, 12); the
    // maximum keeps the longer end when one span lies inside another.
    std::ranges::sort(spans, {}, &Span::begin);
    std::vector<Span> merged;
    for (const Span& span : spans) {
        if (!merged.empty() && span.begin < merged.back().end) {
            merged.back().end = std::max(merged.back().end, span.end);
        } else {
            merged.push_back(span);
        }
    }
    erase_spans(merged);
    // A table that only its removed sub-tables made stays, now empty, under a header of its own.
    if (standard && view_table(m_index, table).shape == TableShape::Absent) {
        insert_header(table);
    }
}

// With `begin` equal to `end` this is a pure insertion. Offsets the caller holds are stale
// afterwards.
void Document::splice(std::size_t begin, std::size_t end, std::string_view replacement) {
    m_text.replace(begin, end - begin, replacement);
    reindex();
}

// Has to follow each change of m_text, since the index holds offsets into it.
void Document::reindex() {
    auto index = index_statements(m_text);
    base::check_invariant(index.has_value(), "an edited TOML document stays indexable");
    m_index = std::move(*index);
}

// Expects ascending, disjoint spans. Erasing from the back keeps the offsets of the earlier spans
// valid, so one rebuild of the index at the end is enough.
void Document::erase_spans(std::span<const Span> spans) {
    if (spans.empty()) {
        return;
    }
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        m_text.erase(span->begin, span->end - span->begin);
    }
    reindex();
}

// New lines start on a line of their own, also after a last line without a terminator.
void Document::insert_lines(std::size_t position, std::string lines) {
    // Callers pass the start of a line, except at the end of a text whose last line has no
    // terminator. Without this, `a = 1` and the new line would run together.
    if (position == m_text.size() && !m_text.empty() && m_text.back() != '\n') {
        lines.insert(0, m_index.line_ending);
    }
    splice(position, position, lines);
}

// Chooses a place that takes no keys from another table: a key-value belongs to the header above
// it, so a header goes in only at the end of a section or of the root's keys. Without a parent it
// goes to the end of the text.
void Document::insert_header(std::span<const std::string> path) {
    std::size_t position = m_text.size();
    if (path.size() > 1) {
        const auto parent = path.first(path.size() - 1);
        bool placed = false;
        // Searches backwards for the last header at or below the parent, so that the new table
        // follows its siblings: `[rig.ports.b]` goes after the section of `[rig.ports.a]`, before
        // `[other]`.
        for (std::size_t i = m_index.statements.size(); i-- > 0;) {
            const Statement& statement = m_index.statements[i];
            if (statement.kind != StatementKind::KeyValue && is_path_prefix(parent, statement.path)) {
                position = section_end(m_index, i);
                placed = true;
                break;
            }
        }
        const TableView view = view_table(m_index, parent);
        // A parent made by dotted keys has no header to find, so the new one goes after the
        // section that holds those keys.
        if (!placed && view.shape == TableShape::Dotted) {
            const std::size_t section = m_index.statements[view.statement].section;
            position = section == ROOT_SECTION ? root_end() : section_end(m_index, section);
        }
    }
    std::string lines = header_line(path, m_index.line_ending);
    // Keeps a blank line on both sides of the header without doubling one that is already there.
    if (!line_before_is_blank(position)) {
        lines.insert(0, m_index.line_ending);
    }
    if (!line_is_blank(position)) {
        lines += m_index.line_ending;
    }
    insert_lines(position, std::move(lines));
}

// Expects the table to be a standard one and the key to be absent; set sees to both.
void Document::append_key(std::span<const std::string> table, std::string_view key, std::string_view value) {
    // The root has no statement of its own, so it is treated as a header table with ROOT_SECTION
    // in place of a statement number.
    TableView view{TableShape::Header, ROOT_SECTION};
    if (!table.empty()) {
        view = view_table(m_index, table);
    }
    if (view.shape == TableShape::Implicit) {
        // The table gets its own header, just above its first sub-table.
        const auto first = std::ranges::find_if(m_index.statements, [&](const Statement& statement) {
            return statement.kind != StatementKind::KeyValue && is_path_prefix(table, statement.path);
        });
        // Goes above the comments on the sub-table, so that they stay with it and do not end up
        // under the new header.
        const std::size_t position = attached_comments_start(first->lines.begin);
        splice(position, position,
               header_line(table, m_index.line_ending) + std::string(m_index.line_ending));
        // The splice has rebuilt the index, so the old view and `first` no longer hold.
        view = view_table(m_index, table);
    }
    base::check_invariant(is_standard_table(view.shape), "a key is added to a standard table");

    std::string key_text = render_key(key);
    std::string indent;
    std::size_t position = 0;
    bool before_header = false;
    if (view.statement == ROOT_SECTION) {
        position = root_end();
        const bool has_root_keys =
            !m_index.statements.empty() && m_index.statements.front().kind == StatementKind::KeyValue;
        // The first root key gets a blank line between itself and what follows: `# c`, a blank
        // line and `[a]` become `# c`, a blank line, `k = 1`, a blank line and `[a]`.
        before_header = !has_root_keys && position < m_text.size();
    } else if (view.shape == TableShape::Header) {
        position = section_end(m_index, view.statement);
        // The section ends past its header line only when it holds a key. The last key is the one
        // that ends there, and its indentation is copied.
        if (position != m_index.statements[view.statement].lines.end) {
            const auto last = std::ranges::find_if(m_index.statements, [&](const Statement& statement) {
                return statement.kind == StatementKind::KeyValue && statement.lines.end == position;
            });
            indent = indent_of(*last);
        }
    } else {
        // Dotted: one more dotted key after the group's last one, spelled from the same section.
        const std::size_t section = m_index.statements[view.statement].section;
        const Statement* last = nullptr;
        for (const Statement& statement : m_index.statements) {
            if (statement.kind == StatementKind::KeyValue && statement.section == section &&
                is_path_prefix(table, statement.path)) {
                last = &statement;
            }
        }
        position = last->lines.end;
        indent = indent_of(*last);
        // The parts of the path that the section's header already supplies must not be written
        // again. Under `[h2]`, `d.e = 1` has a path of three parts and a key of two, so depth is 1
        // and a new key `f` in `h2.d` is written as `d.f`.
        const std::size_t depth = last->path.size() - last->key_depth;
        key_text = render_key_path(table.subspan(depth)) + "." + key_text;
    }
    std::string line = indent + key_text + " = " + std::string(value) + std::string(m_index.line_ending);
    if (before_header) {
        line += m_index.line_ending;
    }
    insert_lines(position, std::move(line));
}

// After the root's last key-value; with none, above the first header and the comments on it.
std::size_t Document::root_end() const {
    std::size_t end = m_text.size();
    for (const Statement& statement : m_index.statements) {
        if (statement.kind != StatementKind::KeyValue) {
            // `end` still at the text's size means that no root key came before this header, as a
            // key's line would have ended above it.
            return end == m_text.size() ? attached_comments_start(statement.lines.begin) : end;
        }
        end = statement.lines.end;
    }
    return end;
}

// Walks up over the lines that start with '#' after any blanks and stops at the first other line.
// A blank line therefore cuts a comment off from the header below it.
std::size_t Document::attached_comments_start(std::size_t line_start) const {
    while (line_start > 0 && m_text[line_start - 1] == '\n') {
        const std::size_t previous_start = previous_line_start(line_start);
        const std::string_view line(m_text.data() + previous_start, line_start - previous_start);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] != '#') {
            break;
        }
        line_start = previous_start;
    }
    return line_start;
}

bool Document::line_before_is_blank(std::size_t line_start) const {
    // The top of the text counts as blank, so a document does not begin with an empty line before
    // its first header.
    if (line_start == 0) {
        return true;
    }
    if (m_text[line_start - 1] != '\n') {
        return false;
    }
    const std::size_t previous_start = previous_line_start(line_start);
    return is_blank_text(std::string_view(m_text).substr(previous_start, line_start - previous_start));
}

// Whether the line that starts at `line_start` holds nothing but blanks; the text's end counts.
bool Document::line_is_blank(std::size_t line_start) const {
    const std::size_t newline = m_text.find('\n', line_start);
    const std::size_t end = newline == std::string::npos ? m_text.size() : newline;
    return is_blank_text(std::string_view(m_text).substr(line_start, end - line_start));
}

// The start of the line that ends with the terminator just before `line_start`.
std::size_t Document::previous_line_start(std::size_t line_start) const {
    // The line before can start only at 0 here, and the subtraction below would wrap around.
    if (line_start < 2) {
        return 0;
    }
    // Starts two back to skip the line's own terminator: in "a\nb\n" with `line_start` 4 the
    // search begins at 2, finds the break at 1 and returns 2.
    const std::size_t newline = m_text.rfind('\n', line_start - 2);
    return newline == std::string::npos ? 0 : newline + 1;
}

std::string Document::indent_of(const Statement& statement) const {
    const std::string_view line = std::string_view(m_text).substr(statement.lines.begin);
    // The minimum covers a text that ends in blanks, where the search finds nothing.
    return std::string(line.substr(0, std::min(line.find_first_not_of(" \t"), line.size())));
}

}  // namespace tessaron::toml_edit
