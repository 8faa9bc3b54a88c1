/*
 * Answers questions about one table path by going over the statement index, without looking at the
 * text again. view_table decides how a path is defined, table_entries lists the names directly
 * below it, and item_spans gathers the bytes that belong to it, using section_end for whole
 * sections. They share the prefix test on full key paths and rely on the statements being in
 * document order. Nothing is cached, so a result holds only for the index it came from.
 */
#include "toml_edit/table_view.hpp"

#include <algorithm>

namespace tessaron::toml_edit {
namespace {

bool is_header(const Statement& statement) {
    return statement.kind != StatementKind::KeyValue;
}

std::size_t section_depth(const Statement& statement) {
    // For `a.b = 1` under `[t]` this is 3 - 2 = 1. At the root it is 0.
    return statement.path.size() - statement.key_depth;
}

}  // namespace

bool is_standard_table(TableShape shape) {
    return shape == TableShape::Header || shape == TableShape::Dotted || shape == TableShape::Implicit;
}

bool is_path_prefix(std::span<const std::string> prefix, std::span<const std::string> path) {
    // The size test has to come first, since std::equal reads as many elements of path as prefix
    // has.
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

TableView view_table(const StatementIndex& index, std::span<const std::string> path) {
    TableView dotted{TableShape::Absent, 0};
    bool implicit = false;
    for (std::size_t i = 0; i < index.statements.size(); ++i) {
        const Statement& statement = index.statements[i];
        // An exact match returns at once and so outranks weaker evidence seen earlier: with
        // `[a.b]` before `[a]`, the path a is still a Header.
        const bool exact = std::ranges::equal(statement.path, path);
        if (is_header(statement)) {
            if (exact) {
                return {
                    statement.kind == StatementKind::Table ? TableShape::Header : TableShape::ArrayOfTables,
                    i};
            }
            implicit = implicit || is_path_prefix(path, statement.path);
            continue;
        }
        if (exact) {
            return {statement.shape == ValueShape::InlineTable ? TableShape::Inline : TableShape::Value, i};
        }
        // The key itself must spell part of the path. Under `[t]`, `a.b = 1` makes t.a Dotted (1 <
        // 2), but says nothing new about t (1 is not below 1).
        if (dotted.shape == TableShape::Absent && section_depth(statement) < path.size() &&
            is_path_prefix(path, statement.path)) {
            dotted = {TableShape::Dotted, i};
        }
    }
    if (dotted.shape == TableShape::Dotted) {
        return dotted;
    }
    // The index 0 is only a filler here, as neither shape has a statement of its own.
    return {implicit ? TableShape::Implicit : TableShape::Absent, 0};
}

std::size_t section_end(const StatementIndex& index, std::size_t section) {
    // section must be the index of a header; ROOT_SECTION would read out of range. Comments and
    // blank lines after the last key-value stay outside.
    std::size_t end = index.statements[section].lines.end;
    for (std::size_t i = section + 1; i < index.statements.size() && !is_header(index.statements[i]); ++i) {
        end = index.statements[i].lines.end;
    }
    return end;
}

std::vector<std::string> table_entries(const StatementIndex& index, std::span<const std::string> path) {
    std::vector<std::string> entries;
    for (const Statement& statement : index.statements) {
        if (statement.path.size() <= path.size() || !is_path_prefix(path, statement.path)) {
            continue;
        }
        // In range because shorter and equal paths were skipped above.
        const std::string& name = statement.path[path.size()];
        // Keeps the first appearance only: `a.x` and `a.y` at the root give a single a.
        if (std::ranges::find(entries, name) == entries.end()) {
            entries.push_back(name);
        }
    }
    return entries;
}

std::vector<Span> item_spans(const StatementIndex& index, std::span<const std::string> path) {
    std::vector<Span> spans;
    for (std::size_t i = 0; i < index.statements.size(); ++i) {
        const Statement& statement = index.statements[i];
        if (!is_path_prefix(path, statement.path)) {
            continue;
        }
        const Span span =
            is_header(statement) ? Span{statement.lines.begin, section_end(index, i)} : statement.lines;
        // A header's span already holds its key-values, which come next and fold in here: for
        // `[t]`, `k = 1` the header gives 0 to 10 and the key 4 to 10. Spans that merely touch
        // stay separate.
        if (!spans.empty() && span.begin < spans.back().end) {
            spans.back().end = std::max(spans.back().end, span.end);
        } else {
            spans.push_back(span);
        }
    }
    return spans;
}

}  // namespace tessaron::toml_edit
