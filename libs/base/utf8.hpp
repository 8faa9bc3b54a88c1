// Strict UTF-8 decoding and encoding of single code points, for the parsers and checks that walk
// text one code point at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::base {

struct DecodedCodePoint {
    char32_t code_point;
    std::size_t length;  // bytes taken from the text, 1 to 4
};

// The first code point of `text`; none for an empty text, a broken, truncated or overlong sequence,
// a surrogate or a value above U+10FFFF.
std::optional<DecodedCodePoint> decode_utf8(std::string_view text);

// Whether the whole of `text` is well-formed UTF-8 by the rules of decode_utf8.
bool is_valid_utf8(std::string_view text);

// Appends `code_point`, a Unicode scalar value, as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace tessaron::base
