/*
 * Moves one position forward through TOML text, a key, value, comment or terminator at a time.
 * Steps that can fail return false or nullopt and may leave the position in the middle of what
 * they were reading, so a caller should give up rather than try another reading. Keys are decoded
 * through key_segment, basic_key and append_escape; values are only measured, with skip_value
 * choosing by the first byte. skip_compound uses skip_string for strings inside arrays and inline
 * tables.
 */
#include "toml_edit/toml_scanner.hpp"

#include <charconv>
#include <cstdint>

#include "base/utf8.hpp"

namespace tessaron::toml_edit {
namespace {

bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

char TomlScanner::peek(std::size_t ahead) const {
    // The zero byte stands for the end of the text, but a real zero byte looks the same, so the
    // loops also ask at_end.
    return m_position + ahead < m_text.size() ? m_text[m_position + ahead] : '\0';
}

bool TomlScanner::take(char expected) {
    if (at_end() || m_text[m_position] != expected) {
        return false;
    }
    ++m_position;
    return true;
}

void TomlScanner::skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) {
        ++m_position;
    }
}

void TomlScanner::skip_comment() {
    if (peek() != '#') {
        return;
    }
    while (!at_end() && !at_line_end()) {
        ++m_position;
    }
}

bool TomlScanner::at_line_end() const {
    // A carriage return without a newline after it does not end a line.
    return at_end() || peek() == '\n' || (peek() == '\r' && peek(1) == '\n');
}

bool TomlScanner::skip_line_end() {
    if (at_end()) {
        // The end of the text counts as a terminator, so a last line without a newline is
        // accepted.
        return true;
    }
    if (peek() == '\n') {
        ++m_position;
        return true;
    }
    if (peek() == '\r' && peek(1) == '\n') {
        m_position += 2;
        return true;
    }
    return false;
}

std::optional<KeyPath> TomlScanner::key_path() {
    KeyPath path;
    while (true) {
        auto segment = key_segment();
        if (!segment) {
            return std::nullopt;
        }
        path.push_back(std::move(*segment));
        skip_blanks();
        // Blanks after the last segment are gone by now, so the caller can test for `=` or `]`
        // directly. After a dot another segment is required, which refuses `a. = 1`.
        if (!take('.')) {
            return path;
        }
        skip_blanks();
    }
}

std::optional<std::string> TomlScanner::key_segment() {
    if (peek() == '"') {
        // Three quotes open a multi-line string, which TOML does not allow as a key. Without this
        // test the first two would read as an empty key.
        if (starts_with("\"\"\"")) {
            return std::nullopt;
        }
        return basic_key();
    }
    if (peek() == '\'') {
        if (starts_with("'''")) {
            return std::nullopt;
        }
        const std::size_t begin = ++m_position;
        while (!at_end() && peek() != '\'' && peek() != '\n') {
            ++m_position;
        }
        if (!take('\'')) {
            return std::nullopt;
        }
        // The position is now past the closing quote, hence the 1: for `'d'` at offset 0, begin is
        // 1, the position 3 and the length 1.
        return std::string(m_text.substr(begin, m_position - 1 - begin));
    }
    const std::size_t begin = m_position;
    while (!at_end() && is_bare_key_char(peek())) {
        ++m_position;
    }
    // An empty bare key is refused; this is what stops a line such as `= 2`.
    if (m_position == begin) {
        return std::nullopt;
    }
    return std::string(m_text.substr(begin, m_position - begin));
}

std::optional<std::string> TomlScanner::basic_key() {
    ++m_position;
    std::string key;
    // A newline ends the loop as well, and the missing quote then refuses the key.
    while (!at_end() && peek() != '"' && peek() != '\n') {
        if (peek() == '\\') {
            if (!append_escape(key)) {
                return std::nullopt;
            }
        } else {
            key.push_back(m_text[m_position++]);
        }
    }
    if (!take('"')) {
        return std::nullopt;
    }
    return key;
}

bool TomlScanner::append_escape(std::string& out) {
    const char kind = peek(1);
    // A backslash as the last byte leaves the position one past the end. at_end and starts_with
    // allow for that, and the zero byte in kind falls to the default case.
    m_position += 2;
    switch (kind) {
        case 'b':
            out.push_back('\b');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'n':
            out.push_back('\n');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case '"':
            out.push_back('"');
            return true;
        case '\\':
            out.push_back('\\');
            return true;
        case 'u':
        case 'U': {
            const std::size_t digits = kind == 'u' ? 4 : 8;
            // from_chars needs its whole range inside the text, so the length is checked before
            // the pointers are formed.
            if (m_position + digits > m_text.size()) {
                return false;
            }
            std::uint32_t code_point = 0;
            const char* first = m_text.data() + m_position;
            const auto [end, error] = std::from_chars(first, first + digits, code_point, 16);
            // from_chars stops without an error at the first byte that is no hex digit, so `00g1`
            // is caught only by comparing end. Surrogates and values above 0x10FFFF have no UTF-8
            // form.
            if (error != std::errc{} || end != first + digits || code_point > 0x10FFFF ||
                (code_point >= 0xD800 && code_point <= 0xDFFF)) {
                return false;
            }
            m_position += digits;
            base::append_utf8(out, static_cast<char32_t>(code_point));
            return true;
        }
        default:
            return false;
    }
}

bool TomlScanner::skip_value() {
    switch (peek()) {
        case '"':
        case '\'':
            return skip_string();
        case '[':
        case '{':
            return skip_compound();
        default:
            return skip_scalar();
    }
}

bool TomlScanner::skip_string() {
    const char quote = peek();
    // Tested first, or `"""` would be taken for an empty string followed by a stray quote.
    if (starts_with(std::string(3, quote))) {
        return skip_multi_line_string(quote);
    }
    return skip_single_line_string(quote);
}

bool TomlScanner::skip_single_line_string(char quote) {
    ++m_position;
    while (!at_end() && peek() != '\n') {
        if (quote == '"' && peek() == '\\') {
            // Passes the backslash and the byte behind it, so an escaped quote does not close the
            // string. Literal strings have no escapes and skip this branch.
            m_position += 2;
            continue;
        }
        if (peek() == quote) {
            ++m_position;
            return true;
        }
        ++m_position;
    }
    return false;
}

bool TomlScanner::skip_multi_line_string(char quote) {
    const std::string delimiter(3, quote);
    m_position += 3;
    while (!at_end()) {
        if (quote == '"' && peek() == '\\') {
            m_position += 2;
            continue;
        }
        if (starts_with(delimiter)) {
            // The match falls on the earliest three quotes in a row. In `'''x''''` that is offsets
            // 4 to 6, and the loop below takes the one at 7, so the value ends at 8.
            m_position += 3;
            // Up to two quotes right before the delimiter belong to the text.
            for (int extra = 0; extra < 2 && peek() == quote; ++extra) {
                ++m_position;
            }
            return true;
        }
        ++m_position;
    }
    return false;
}

// Arrays and inline tables: brackets counted, strings and comments stepped over whole.
bool TomlScanner::skip_compound() {
    // skip_value calls this at an opening bracket, so depth is 1 before a closing one can lower it
    // and cannot wrap below zero. For `[1, [2]]` it runs 1, 2, 1, 0.
    std::size_t depth = 0;
    while (!at_end()) {
        const char c = peek();
        // Must come before the bracket count: the bracket in `["]"]` is text and would end the
        // array too early.
        if (c == '"' || c == '\'') {
            if (!skip_string()) {
                return false;
            }
            continue;
        }
        if (c == '#') {
            skip_comment();
            continue;
        }
        ++m_position;
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) {
                return true;
            }
        }
    }
    return false;
}

// Numbers, booleans and dates; a date may hold a blank ("1979-05-27 07:32:00"), so the scalar runs
// to the comment or the line's end, less trailing blanks.
bool TomlScanner::skip_scalar() {
    const std::size_t begin = m_position;
    std::size_t end = begin;
    while (!at_end() && !at_line_end() && peek() != '#') {
        ++m_position;
        if (m_text[m_position - 1] != ' ' && m_text[m_position - 1] != '\t') {
            // Only bytes other than blanks move end. For `1 # c` the scan runs to offset 2, and
            // the position then falls back to 1.
            end = m_position;
        }
    }
    m_position = end;
    // False when there was nothing but blanks, a comment or the line's end, which refuses `a = `.
    return end > begin;
}

}  // namespace tessaron::toml_edit
