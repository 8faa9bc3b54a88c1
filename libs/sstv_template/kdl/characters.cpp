/*
 * Sorts code points into classes by fixed ranges and decides what an unquoted word may be.
 * Identifier characters are what remains once the grammar's punctuation and the three other
 * classes are taken away, so a code point added to one of those classes also stops being allowed
 * in bare words. classify_bare_word takes a whole run of such characters and looks at how it
 * begins before comparing it with the keywords.
 */
#include "sstv_template/kdl/characters.hpp"

#include <array>

namespace tessaron::tmpl::kdl {

bool is_newline(char32_t code_point) {
    switch (code_point) {
        case 0x0A:  // line feed
        case 0x0B:  // vertical tab
        case 0x0C:  // form feed
        case 0x0D:  // carriage return
        case 0x85:  // next line
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

bool is_unicode_space(char32_t code_point) {
    switch (code_point) {
        case 0x09:
        case 0x20:
        case 0xA0:
        case 0x1680:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return code_point >= 0x2000 && code_point <= 0x200A;
    }
}

// Tab and the newline controls, 0x09 to 0x0D, pass. The last bound also takes in END_OF_TEXT,
// which makes is_identifier_char false at the end of the text, so a loop over a bare word stops
// there.
bool is_disallowed_literal(char32_t code_point) {
    return code_point <= 0x08 || (code_point >= 0x0E && code_point <= 0x1F) || code_point == 0x7F ||
           (code_point >= 0xD800 && code_point <= 0xDFFF) || code_point == 0x200E || code_point == 0x200F ||
           (code_point >= 0x202A && code_point <= 0x202E) || (code_point >= 0x2066 && code_point <= 0x2069) ||
           code_point == BYTE_ORDER_MARK || code_point > 0x10FFFF;
}

bool is_identifier_char(char32_t code_point) {
    switch (code_point) {
        case '\\':
        case '/':
        case '(':
        case ')':
        case '{':
        case '}':
        case ';':
        case '[':
        case ']':
        case '"':
        case '#':
        case '=':
            return false;
        default:
            return !is_unicode_space(code_point) && !is_newline(code_point) &&
                   !is_disallowed_literal(code_point);
    }
}

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Compares the whole run, sign included: `-inf` is reserved, while `+inf` and `trueish` stay
// identifiers.
bool is_reserved_keyword(std::string_view run) {
    constexpr std::array<std::string_view, 6> KEYWORDS = {"true", "false", "null", "inf", "-inf", "nan"};
    for (const auto keyword : KEYWORDS) {
        if (run == keyword) {
            return true;
        }
    }
    return false;
}

}  // namespace

BareWord classify_bare_word(std::string_view run) {
    std::string_view unsigned_part = run;
    if (unsigned_part.front() == '+' || unsigned_part.front() == '-') {
        unsigned_part.remove_prefix(1);
    }
    // A lone `+` or `-` leaves nothing after the sign and ends up as an identifier. `5x` already
    // counts as a Number here and is left for read_number to refuse.
    if (!unsigned_part.empty() && is_digit(unsigned_part.front())) {
        return BareWord::Number;
    }
    // `.5` and `-.5` look like numbers without an integer part: neither numbers nor identifiers.
    if (unsigned_part.size() >= 2 && unsigned_part[0] == '.' && is_digit(unsigned_part[1])) {
        return BareWord::Reserved;
    }
    return is_reserved_keyword(run) ? BareWord::Reserved : BareWord::Identifier;
}

}  // namespace tessaron::tmpl::kdl
