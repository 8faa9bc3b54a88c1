#include "toml_edit/key_bounds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "toml_edit/toml_scanner.hpp"

namespace tessaron::toml_edit {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// An array or inline table whose closing bracket is still to come.
struct OpenCompound {
    bool table = false;
    std::size_t depth = 0;  // of its elements
};

// Walks the statements as the indexer does, and values with a stack of their own rather than by
// recursion, so that no text can exhaust this walk either. Each step returns false where reading
// stops: at a violation, or where the text is not TOML and the parser will stop as well.
class BoundsWalker {
  public:
    explicit BoundsWalker(std::string_view text)
        : m_text(text), m_scanner(text, text.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0) {}

    std::optional<KeyBoundsViolation> run() {
        std::size_t section_depth = 0;
        while (!m_scanner.at_end()) {
            m_scanner.skip_blanks();
            m_scanner.skip_comment();
            if (m_scanner.at_line_end()) {
                m_scanner.skip_line_end();
                continue;
            }
            const bool read = m_scanner.peek() == '[' ? header(section_depth) : key_value(section_depth);
            if (!read || !finish_line()) {
                break;
            }
        }
        return std::move(m_violation);
    }

  private:
    bool header(std::size_t& section_depth) {
        m_scanner.take('[');
        const bool array = m_scanner.take('[');
        m_scanner.skip_blanks();
        const auto depth = key(0);
        m_scanner.skip_blanks();
        if (!depth || !m_scanner.take(']') || (array && !m_scanner.take(']'))) {
            return false;
        }
        section_depth = *depth;
        return true;
    }

    bool key_value(std::size_t section_depth) {
        const auto depth = key_and_equals(section_depth);
        return depth && value(*depth);
    }

    bool finish_line() {
        m_scanner.skip_blanks();
        m_scanner.skip_comment();
        return m_scanner.skip_line_end();
    }

    // The depth below the key's last segment, `depth` being that of the table it lies in.
    std::optional<std::size_t> key(std::size_t depth) {
        const std::size_t start = m_scanner.position();
        while (true) {
            if (!m_scanner.key_segment()) {
                return std::nullopt;
            }
            if (++depth > MAX_KEY_DEPTH) {
                report_too_deep(start);
                return std::nullopt;
            }
            if (m_scanner.position() - start > MAX_KEY_BYTES) {
                violate(start, fmt::format("a key or table header is longer than {} bytes", MAX_KEY_BYTES));
                return std::nullopt;
            }
            m_scanner.skip_blanks();
            if (!m_scanner.take('.')) {
                return depth;
            }
            m_scanner.skip_blanks();
        }
    }

    std::optional<std::size_t> key_and_equals(std::size_t depth) {
        const auto below = key(depth);
        m_scanner.skip_blanks();
        if (!below || !m_scanner.take('=')) {
            return std::nullopt;
        }
        m_scanner.skip_blanks();
        return below;
    }

    bool value(std::size_t depth) {
        std::vector<OpenCompound> open;
        if (!start_value(depth, open)) {
            return false;
        }
        while (!open.empty()) {
            skip_space();
            const OpenCompound innermost = open.back();
            if (m_scanner.at_end()) {
                return false;
            }
            if (m_scanner.take(innermost.table ? '}' : ']')) {
                open.pop_back();
                continue;
            }
            if (m_scanner.take(',')) {
                continue;
            }
            std::optional<std::size_t> element_depth = innermost.depth;
            if (innermost.table) {
                element_depth = key_and_equals(innermost.depth);
            }
            if (!element_depth || !start_value(*element_depth, open)) {
                return false;
            }
        }
        return true;
    }

    // A string or scalar whole; an array or inline table only opened, onto `open`.
    bool start_value(std::size_t depth, std::vector<OpenCompound>& open) {
        const char first = m_scanner.peek();
        if (first == '"' || first == '\'') {
            return m_scanner.skip_string();
        }
        if (first == '[' || first == '{') {
            const bool table = first == '{';
            const std::size_t inner = table ? depth : depth + 1;
            if (inner > MAX_KEY_DEPTH) {
                report_too_deep(m_scanner.position());
                return false;
            }
            m_scanner.take(first);
            open.push_back({table, inner});
            return true;
        }
        return open.empty() ? m_scanner.skip_value() : skip_scalar_in_compound();
    }

    // A number, boolean or date inside brackets: up to a separator, a closing bracket or a comment.
    bool skip_scalar_in_compound() {
        const std::size_t begin = m_scanner.position();
        while (!m_scanner.at_line_end()) {
            const char c = m_scanner.peek();
            if (c == ',' || c == ']' || c == '}' || c == '#') {
                break;
            }
            m_scanner.take(c);
        }
        return m_scanner.position() > begin;
    }

    // Blanks, comments and line ends between the elements of an array.
    void skip_space() {
        while (true) {
            m_scanner.skip_blanks();
            m_scanner.skip_comment();
            if (m_scanner.at_end() || !m_scanner.at_line_end()) {
                return;
            }
            m_scanner.skip_line_end();
        }
    }

    void report_too_deep(std::size_t position) {
        violate(position, fmt::format("keys and tables nest deeper than {} levels", MAX_KEY_DEPTH));
    }

    void violate(std::size_t position, std::string description) {
        const std::string_view before = m_text.substr(0, position);
        const std::size_t newline = before.rfind('\n');
        const std::string_view line = before.substr(newline == std::string_view::npos ? 0 : newline + 1);
        const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
        m_violation = KeyBoundsViolation{
            std::move(description),
            static_cast<std::size_t>(std::ranges::count(before, '\n')) + 1,
            line.size() - static_cast<std::size_t>(std::ranges::count_if(line, continuation)) + 1,
        };
    }

    std::string_view m_text;
    TomlScanner m_scanner;
    std::optional<KeyBoundsViolation> m_violation;
};

}  // namespace

std::optional<KeyBoundsViolation> find_key_bounds_violation(std::string_view text) {
    return BoundsWalker(text).run();
}

}  // namespace tessaron::toml_edit
