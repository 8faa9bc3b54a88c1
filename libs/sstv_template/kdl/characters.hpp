// The character classes of KDL 2.0 (newlines, spaces, code points a document may not hold literally,
// identifier characters), and which bare words are identifiers.
#pragma once

#include <string_view>

namespace tessaron::tmpl::kdl {

inline constexpr char32_t BYTE_ORDER_MARK = 0xFEFF;

// One code point of the newline set. CR LF, two code points, counts as a single newline.
bool is_newline(char32_t code_point);
// White space that does not break a line.
bool is_unicode_space(char32_t code_point);
// Code points a document may not hold literally; escapes in quoted strings may still produce them.
// The byte order mark is among them: only the very start of a document may carry it.
bool is_disallowed_literal(char32_t code_point);
bool is_identifier_char(char32_t code_point);

// What a run of identifier characters stands for where a value may appear.
enum class BareWord {
    Identifier,  // a string
    Number,      // to be read as a number (it may still be malformed)
    Reserved,    // nothing valid: a keyword without `#`, or a number-like run such as `.5`
};

// `run` is non-empty and made only of identifier characters.
BareWord classify_bare_word(std::string_view run);

}  // namespace tessaron::tmpl::kdl
