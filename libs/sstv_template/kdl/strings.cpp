#include "sstv_template/kdl/strings.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "base/utf8.hpp"

namespace tessaron::tmpl::kdl {
namespace {

constexpr std::string_view TRIPLE_QUOTE = "\"\"\"";

int hex_digit_value(char32_t c) {
    if (c >= '0' && c <= '9') {
        return static_cast<int>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<int>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<int>(c - 'A' + 10);
    }
    return -1;
}

// `\u{…}` with the cursor past the `u`: one to six hex digits naming a Unicode scalar value.
char32_t read_unicode_escape(Cursor& cursor) {
    require(cursor.peek() == '{');
    cursor.advance();
    char32_t value = 0;
    int digits = 0;
    for (int digit = hex_digit_value(cursor.peek()); digit >= 0; digit = hex_digit_value(cursor.peek())) {
        require(++digits <= 6);
        value = value * 16 + static_cast<char32_t>(digit);
        cursor.advance();
    }
    require(digits > 0 && cursor.peek() == '}');
    cursor.advance();
    require(value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF));
    return value;
}

// A backslash followed by spaces and newlines stands for nothing. With the cursor on a backslash,
// moves past such an escape and says whether there was one.
bool skip_whitespace_escape(Cursor& cursor) {
    Cursor after(cursor.text(), cursor.position() + 1);
    const char32_t next = after.peek();
    if (!is_unicode_space(next) && !is_newline(next)) {
        return false;
    }
    while (is_unicode_space(after.peek()) || is_newline(after.peek())) {
        after.advance();
    }
    cursor.rewind(after.position());
    return true;
}

// Escapes of one character, and what they stand for.
constexpr std::array<std::pair<char32_t, char>, 8> SIMPLE_ESCAPES = {{
    {'"', '"'},
    {'\\', '\\'},
    {'b', '\b'},
    {'f', '\f'},
    {'n', '\n'},
    {'r', '\r'},
    {'t', '\t'},
    {'s', ' '},
}};

// A character escape with the cursor on its backslash; appends what it stands for.
void read_character_escape(Cursor& cursor, std::string& out) {
    cursor.advance();
    const char32_t code = cursor.peek();
    cursor.advance();
    if (code == 'u') {
        base::append_utf8(out, read_unicode_escape(cursor));
        return;
    }
    for (const auto& [letter, meaning] : SIMPLE_ESCAPES) {
        if (code == letter) {
            out.push_back(meaning);
            return;
        }
    }
    throw Refusal{};
}

std::string read_single_line_quoted(Cursor& cursor) {
    cursor.advance();  // "
    std::string value;
    for (;;) {
        const char32_t c = cursor.peek();
        require(c != END_OF_TEXT && !is_newline(c));
        if (c == '"') {
            cursor.advance();
            return value;
        }
        if (c == '\\') {
            if (!skip_whitespace_escape(cursor)) {
                read_character_escape(cursor, value);
            }
            continue;
        }
        cursor.take(value);
    }
}

bool is_all_spaces(std::string_view text) {
    Cursor cursor(text);
    while (!cursor.at_end()) {
        if (!is_unicode_space(cursor.peek())) {
            return false;
        }
        cursor.advance();
    }
    return true;
}

// `body` holds the lines between the opening line and the closing quotes, joined by LF; its last line
// is the closing line and must be white space only. That white space is the prefix every other line
// starts with and loses; lines of white space alone become empty.
std::string dedent(std::string_view body) {
    const std::size_t last_break = body.rfind('\n');
    if (last_break == std::string_view::npos) {
        require(is_all_spaces(body));
        return {};
    }
    const std::string_view prefix = body.substr(last_break + 1);
    require(is_all_spaces(prefix));
    std::string_view lines = body.substr(0, last_break);
    std::string value;
    value.reserve(lines.size());
    for (bool first = true;; first = false) {
        const std::size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        if (!first) {
            value.push_back('\n');
        }
        if (!is_all_spaces(line)) {
            require(line.starts_with(prefix));
            value.append(line.substr(prefix.size()));
        }
        if (end == std::string_view::npos) {
            return value;
        }
        lines.remove_prefix(end + 1);
    }
}

std::string resolve_character_escapes(std::string_view text) {
    Cursor cursor(text);
    std::string value;
    value.reserve(text.size());
    while (!cursor.at_end()) {
        if (cursor.peek() == '\\') {
            read_character_escape(cursor, value);
        } else {
            cursor.take(value);
        }
    }
    return value;
}

std::string read_multi_line_quoted(Cursor& cursor) {
    cursor.advance_bytes(TRIPLE_QUOTE.size());
    require(cursor.skip_newline());
    // Whitespace escapes go first, since they may join lines before the dedent; the other escapes stay
    // as written until after it, so that `\s` or `\n` is never taken for indentation or a line break.
    std::string body;
    for (;;) {
        require(!cursor.at_end());
        if (cursor.starts_with(TRIPLE_QUOTE)) {
            cursor.advance_bytes(TRIPLE_QUOTE.size());
            break;
        }
        if (cursor.peek() == '\\') {
            if (!skip_whitespace_escape(cursor)) {
                const std::size_t begin = cursor.position();
                std::string checked;
                read_character_escape(cursor, checked);
                body.append(cursor.slice(begin));
            }
        } else if (cursor.skip_newline()) {
            body.push_back('\n');
        } else {
            cursor.take(body);
        }
    }
    return resolve_character_escapes(dedent(body));
}

std::string read_multi_line_raw(Cursor& cursor, std::string_view closing) {
    require(cursor.skip_newline());
    std::string body;
    while (!cursor.starts_with(closing)) {
        require(!cursor.at_end());
        if (cursor.skip_newline()) {
            body.push_back('\n');
        } else {
            cursor.take(body);
        }
    }
    cursor.advance_bytes(closing.size());
    return dedent(body);
}

}  // namespace

std::string read_quoted_string(Cursor& cursor) {
    if (cursor.starts_with(TRIPLE_QUOTE)) {
        return read_multi_line_quoted(cursor);
    }
    return read_single_line_quoted(cursor);
}

std::string read_raw_string(Cursor& cursor) {
    const std::size_t begin = cursor.position();
    while (cursor.peek() == '#') {
        cursor.advance();
    }
    const std::string hashes(cursor.slice(begin));
    require(cursor.peek() == '"');
    if (cursor.starts_with(TRIPLE_QUOTE)) {
        cursor.advance_bytes(TRIPLE_QUOTE.size());
        return read_multi_line_raw(cursor, std::string(TRIPLE_QUOTE) + hashes);
    }
    cursor.advance();
    // The first quote followed by as many hashes as opened the string ends it.
    const std::string closing = "\"" + hashes;
    std::string value;
    while (!cursor.starts_with(closing)) {
        require(!cursor.at_end() && !is_newline(cursor.peek()));
        cursor.take(value);
    }
    cursor.advance_bytes(closing.size());
    return value;
}

}  // namespace tessaron::tmpl::kdl
