// The parser's read position in a document already checked to be valid UTF-8 without disallowed code
// points. A refusal unwinds the parse to its entry point, which turns it into the one parse error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "sstv_template/kdl/characters.hpp"

namespace tessaron::tmpl::kdl {

// Thrown inside the parser only; parse_document catches it.
struct Refusal {};

inline void require(bool condition) {
    if (!condition) {
        throw Refusal{};
    }
}

// What peek() gives past the last code point: no character class holds it.
inline constexpr char32_t END_OF_TEXT = 0xFFFFFFFF;

class Cursor {
  public:
    explicit Cursor(std::string_view text, std::size_t position = 0) : m_text(text), m_position(position) {}

    bool at_end() const { return m_position >= m_text.size(); }
    std::size_t position() const { return m_position; }
    void rewind(std::size_t position) { m_position = position; }
    std::string_view text() const { return m_text; }
    std::string_view slice(std::size_t begin) const { return m_text.substr(begin, m_position - begin); }

    char32_t peek() const {
        if (at_end()) {
            return END_OF_TEXT;
        }
        const auto byte = static_cast<unsigned char>(m_text[m_position]);
        return byte < 0x80 ? byte : decode_current().code_point;
    }
    // The byte `offset` places ahead, or NUL past the end; for ASCII look-ahead.
    char byte_at(std::size_t offset) const {
        return m_position + offset < m_text.size() ? m_text[m_position + offset] : '\0';
    }
    bool starts_with(std::string_view ascii) const {
        return m_text.size() - m_position >= ascii.size() &&
               m_text.compare(m_position, ascii.size(), ascii) == 0;
    }

    void advance() {
        if (!at_end()) {
            m_position += static_cast<unsigned char>(m_text[m_position]) < 0x80 ? 1 : decode_current().length;
        }
    }
    void advance_bytes(std::size_t count) { m_position += count; }

    // Copies the current code point to `out` and moves past it.
    void take(std::string& out) {
        const std::size_t begin = m_position;
        advance();
        out.append(m_text.substr(begin, m_position - begin));
    }

    // Moves past one newline (CR LF counts as one) and says whether there was one.
    bool skip_newline() {
        if (starts_with("\r\n")) {
            m_position += 2;
            return true;
        }
        if (is_newline(peek())) {
            advance();
            return true;
        }
        return false;
    }

  private:
    base::DecodedCodePoint decode_current() const {
        // The document was validated up front, so decoding cannot fail here.
        return *base::decode_utf8(m_text.substr(m_position));
    }

    std::string_view m_text;
    std::size_t m_position;
};

}  // namespace tessaron::tmpl::kdl
