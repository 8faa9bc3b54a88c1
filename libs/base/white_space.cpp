/*
 * Trims white space from both ends of a UTF-8 text by narrowing a view, so the result points into
 * the caller's bytes.
 */
#include "base/white_space.hpp"

#include <cstddef>
#include <cstdint>

#include "base/utf8.hpp"

namespace tessaron::base {
namespace {

// Length of the white-space code point that ends `text`, or 0.
std::size_t trailing_white_space(std::string_view text) {
    // Steps back over follower bytes to the lead byte of the last sequence: for a text ending in
    // E3 80 80 it skips two bytes and decodes at length 3.
    for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        const auto byte = static_cast<std::uint8_t>(text[text.size() - length]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        const auto decoded = decode_utf8(text.substr(text.size() - length));
        // The decoded length must cover the bytes walked back. In 20 80 the space decodes as one
        // byte but length is 2, so the stray 80 stays.
        return decoded && decoded->length == length && is_white_space(decoded->code_point) ? length : 0;
    }
    return 0;
}

}  // namespace

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    while (true) {
        const auto decoded = decode_utf8(text);
        if (!decoded || !is_white_space(decoded->code_point)) {
            break;
        }
        text.remove_prefix(decoded->length);
    }
    while (const std::size_t length = trailing_white_space(text)) {
        text.remove_suffix(length);
    }
    return text;
}

}  // namespace tessaron::base
