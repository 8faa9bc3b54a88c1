/*
 * Goes through TOML text once, front to back, and records the bytes that headers and key-value
 * lines take up. The loop in index_statements steps over blank and comment lines, lets header or
 * key_value read a statement from the shared scanner, then has finish_line take the rest of the
 * line. The path of the latest header is carried along and put before the keys below it. A single
 * statement that cannot be read turns the whole result into nullopt, so callers get no partial
 * index.
 */
#include "toml_edit/statement_index.hpp"

#include "toml_edit/toml_scanner.hpp"

namespace tessaron::toml_edit {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

std::string_view detect_line_ending(std::string_view text) {
    const std::size_t newline = text.find('\n');
    // The test for zero keeps the look at the byte before the newline inside the text when the
    // document starts with a newline.
    if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') {
        return "\r\n";
    }
    return "\n";
}

// The rest of a statement's last line: blanks, an optional comment, the terminator.
bool finish_line(TomlScanner& scanner, Statement& statement) {
    scanner.skip_blanks();
    scanner.skip_comment();
    statement.content_end = scanner.position();
    // Anything left on the line refuses the statement: in `a = "x" y` the value ends at the quote
    // and the scanner stands at `y`.
    if (!scanner.skip_line_end()) {
        return false;
    }
    statement.lines.end = scanner.position();
    return true;
}

std::optional<Statement> header(TomlScanner& scanner) {
    Statement statement;
    scanner.take('[');
    const bool array = scanner.take('[');
    statement.kind = array ? StatementKind::ArrayOfTables : StatementKind::Table;
    scanner.skip_blanks();
    auto path = scanner.key_path();
    // key_path has already skipped the blanks before the bracket, so `[ t ]` reads. The two
    // closing brackets of `[[t]]` must touch.
    if (!path || !scanner.take(']') || (array && !scanner.take(']'))) {
        return std::nullopt;
    }
    statement.path = std::move(*path);
    return statement;
}

std::optional<Statement> key_value(TomlScanner& scanner, const KeyPath& section_path, std::size_t section) {
    Statement statement;
    auto key = scanner.key_path();
    scanner.skip_blanks();
    if (!key || !scanner.take('=')) {
        return std::nullopt;
    }
    scanner.skip_blanks();
    statement.value.begin = scanner.position();
    switch (scanner.peek()) {
        case '[':
            statement.shape = ValueShape::Array;
            break;
        case '{':
            statement.shape = ValueShape::InlineTable;
            break;
        default:
            statement.shape = ValueShape::Plain;
            break;
    }
    if (!scanner.skip_value()) {
        return std::nullopt;
    }
    statement.value.end = scanner.position();
    // With `a.b = 1` under `[t]`, path becomes t, a, b and key_depth is 2.
    statement.key_depth = key->size();
    statement.section = section;
    statement.path = section_path;
    statement.path.insert(statement.path.end(), key->begin(), key->end());
    return statement;
}

}  // namespace

std::optional<StatementIndex> index_statements(std::string_view text) {
    StatementIndex index;
    index.line_ending = detect_line_ending(text);
    // Offsets count from the start of the text, mark included, so a first statement behind a mark
    // begins at 3.
    TomlScanner scanner(text, text.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0);
    KeyPath section_path;
    std::size_t section = ROOT_SECTION;
    while (!scanner.at_end()) {
        const std::size_t line_start = scanner.position();
        scanner.skip_blanks();
        scanner.skip_comment();
        if (scanner.at_line_end()) {
            scanner.skip_line_end();
            continue;
        }
        const bool is_header = scanner.peek() == '[';
        auto statement = is_header ? header(scanner) : key_value(scanner, section_path, section);
        if (!statement) {
            return std::nullopt;
        }
        // Taken before the blanks were skipped, so indentation belongs to the statement's lines.
        statement->lines.begin = line_start;
        if (!finish_line(scanner, *statement)) {
            return std::nullopt;
        }
        if (is_header) {
            section_path = statement->path;
            // Must run before the push_back: the current size is the index this header is about to
            // get.
            section = index.statements.size();
        }
        index.statements.push_back(std::move(*statement));
    }
    return index;
}

}  // namespace tessaron::toml_edit
