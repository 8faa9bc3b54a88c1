/*
 * Parses Fluent text line by line into messages. parse_fluent_resource cuts off one line at a
 * time, trims it and hands it to a fresh LineReader, whose message method reads the id, the equals
 * sign and then a run of text and placeables. Text and resolved string literals merge into shared
 * elements, while variables stay separate. The first error ends the parse and is returned with its
 * line number, without the messages read so far.
 */
#include "shell/i18n/fluent_resource.hpp"

#include "base/utf8.hpp"

#include <fmt/format.h>

#include <optional>
#include <unordered_set>

namespace tessaron::shell {
namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Compares plain ranges, so the result does not depend on the locale, and bytes of multi-byte
// UTF-8 characters never count as letters.
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Digits, "_" and "-" may follow the first character but not be it; identifier() tests that one
// with is_ascii_letter.
bool is_identifier_char(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

// Walks one line. Every method either consumes what it reads or leaves the position unchanged.
class LineReader {
  public:
    // Expects a line already trimmed by trimmed_line: trailing blanks would otherwise end up in
    // the last text element. The view is not copied, so the text must outlive the reader.
    LineReader(std::string_view line, std::size_t number) : m_line(line), m_number(number) {}

    [[nodiscard]] std::expected<FluentMessage, FluentParseError> message() {
        FluentMessage result;
        result.id = identifier();
        if (result.id.empty()) {
            return fail("expected a message id at the start of the line");
        }
        skip_blanks();
        if (!take('=')) {
            return fail("expected \"=\" after the message id");
        }
        skip_blanks();
        while (!at_end()) {
            const char c = m_line[m_position];
            // A placeable consumes its own closing brace, so one met here has no opening partner.
            if (c == '}') {
                return fail("unbalanced \"}\" in the pattern");
            }
            if (c == '{') {
                ++m_position;
                if (auto placed = placeable(result.pattern); !placed) {
                    return std::unexpected(placed.error());
                }
                continue;
            }
            // The current character is no brace, so at least one character is consumed and the
            // loop advances. With no brace left, substr cuts the oversized length down to the end
            // of the line.
            const std::size_t end = m_line.find_first_of("{}", m_position);
            append_text(result.pattern, m_line.substr(m_position, end - m_position));
            m_position = end == std::string_view::npos ? m_line.size() : end;
        }
        // "a =" ends up here, but "a = { "" }" does not: the empty literal still adds a text
        // element.
        if (result.pattern.empty()) {
            return fail("the message has no value");
        }
        return result;
    }

  private:
    bool at_end() const { return m_position >= m_line.size(); }

    bool take(char c) {
        if (!at_end() && m_line[m_position] == c) {
            ++m_position;
            return true;
        }
        return false;
    }

    void skip_blanks() {
        while (take(' ')) {
        }
    }

    // An empty result means that no identifier starts here, and the position has not moved.
    std::string identifier() {
        if (at_end() || !is_ascii_letter(m_line[m_position])) {
            return {};
        }
        const std::size_t start = m_position;
        while (!at_end() && is_identifier_char(m_line[m_position])) {
            ++m_position;
        }
        return std::string(m_line.substr(start, m_position - start));
    }

    // After "{": a variable reference or a string literal, then "}".
    [[nodiscard]] std::expected<void, FluentParseError> placeable(std::vector<PatternElement>& pattern) {
        skip_blanks();
        if (take('$')) {
            std::string name = identifier();
            if (name.empty()) {
                return fail("expected a variable name after \"$\"");
            }
            pattern.push_back({PatternElement::Kind::Variable, std::move(name)});
        } else if (take('"')) {
            auto literal = string_literal();
            if (!literal) {
                return std::unexpected(literal.error());
            }
            // Merging makes "${ "{" }x{ "}" }." one text element, "${x}.", as if it had been
            // written without placeables.
            append_text(pattern, *literal);
        } else {
            return fail("expected a variable or a string literal in the placeable");
        }
        skip_blanks();
        // "{ $n $m }" fails here: the name ends at the blank, and the next character is "$"
        // instead of the brace.
        if (!take('}')) {
            return fail("expected \"}\" to close the placeable");
        }
        return {};
    }

    // After the opening quote, up to and including the closing one.
    [[nodiscard]] std::expected<std::string, FluentParseError> string_literal() {
        std::string text;
        while (!at_end()) {
            const char c = m_line[m_position++];
            // This is the closing quote; an escaped one is consumed together with its backslash
            // below. Braces have no special meaning inside a literal and are copied like other
            // characters.
            if (c == '"') {
                return text;
            }
            if (c != '\\') {
                text += c;
                continue;
            }
            if (take('"')) {
                text += '"';
            } else if (take('\\')) {
                text += '\\';
            } else if (take('u')) {
                auto code_point = unicode_escape();
                if (!code_point) {
                    return fail("expected four hexadecimal digits after \"\\u\"");
                }
                // A lone surrogate is no character; Fluent runtimes write the replacement instead.
                const bool surrogate = *code_point >= 0xD800 && *code_point <= 0xDFFF;
                // Each escape is judged alone, so a surrogate pair written as two escapes becomes
                // two replacement characters.
                base::append_utf8(text, surrogate ? REPLACEMENT_CHARACTER : *code_point);
            } else {
                // A backslash that ends the line also arrives here, since take returns false at
                // the end.
                return fail("unknown escape sequence in a string literal");
            }
        }
        return fail("unterminated string literal");
    }

    std::optional<char32_t> unicode_escape() {
        // The position never passes the line's end, so this unsigned subtraction cannot wrap.
        if (m_line.size() - m_position < 4) {
            return std::nullopt;
        }
        char32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto digit = hex_digit(m_line[m_position + i]);
            if (!digit) {
                return std::nullopt;
            }
            // For "00e9" the value runs 0, 0, 14, 233, which is U+00E9. Four digits reach 0xFFFF
            // at most.
            value = value * 16 + *digit;
        }
        // Moves on only once all four digits have proved valid.
        m_position += 4;
        return value;
    }

    // Keeps two text elements from standing side by side. A message without variables is therefore
    // a single element, which FluentBundle::format returns as a plain copy.
    static void append_text(std::vector<PatternElement>& pattern, std::string_view text) {
        if (!pattern.empty() && pattern.back().kind == PatternElement::Kind::Text) {
            pattern.back().value += text;
        } else {
            pattern.push_back({PatternElement::Kind::Text, std::string(text)});
        }
    }

    // The error keeps a view of the reason, not a copy, so pass string literals; a temporary
    // string would leave it dangling.
    std::unexpected<FluentParseError> fail(std::string_view reason) const {
        return std::unexpected(FluentParseError{FluentParseError::Kind::Syntax, m_number, reason});
    }

    std::string_view m_line;
    std::size_t m_number;
    std::size_t m_position = 0;
};

// The line without its CR of a CR LF ending and without trailing blanks, which Fluent drops from
// a pattern's end.
std::string_view trimmed_line(std::string_view line) {
    // The CR has to go first: in "a = b \r" the blank before it becomes trailing only then. Tabs
    // are not trimmed.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::size_t last = line.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
}

}  // namespace

std::string to_string(const FluentParseError& error) {
    return fmt::format("line {}: {}", error.line, error.reason);
}

std::expected<std::vector<FluentMessage>, FluentParseError> parse_fluent_resource(std::string_view resource) {
    std::vector<FluentMessage> messages;
    std::unordered_set<std::string> ids;
    std::size_t number = 0;
    while (!resource.empty()) {
        const std::size_t end = resource.find('\n');
        const std::string_view raw = resource.substr(0, end);
        // The npos case is handled apart because npos + 1 wraps to 0, which would remove nothing
        // and repeat the last line forever.
        resource.remove_prefix(end == std::string_view::npos ? resource.size() : end + 1);
        // Counted before blank lines are skipped, so error positions match the file's own line
        // numbers.
        ++number;

        const std::string_view line = trimmed_line(raw);
        if (line.empty()) {
            continue;
        }
        auto message = LineReader(line, number).message();
        if (!message) {
            return std::unexpected(message.error());
        }
        // The set takes its copy of the id before the message is moved into the list, which would
        // leave the id unspecified.
        if (!ids.insert(message->id).second) {
            return std::unexpected(FluentParseError{FluentParseError::Kind::DuplicateId, number,
                                                    "a message with this id is already defined"});
        }
        messages.push_back(std::move(*message));
    }
    return messages;
}

}  // namespace tessaron::shell
