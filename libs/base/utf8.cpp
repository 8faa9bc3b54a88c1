/*
 * Converts between UTF-8 bytes and code points, one sequence at a time. decode_utf8 takes the
 * length from the lead byte, gathers six bits from each follower and then checks the value;
 * is_valid_utf8 repeats this until the text is used up or a sequence fails. append_utf8 goes the
 * other way and picks the length from the value.
 */
#include "base/utf8.hpp"

#include <cstdint>

namespace tessaron::base {

std::optional<DecodedCodePoint> decode_utf8(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) {
        return DecodedCodePoint{lead, 1};
    }
    std::size_t length = 0;
    char32_t code_point = 0;
    // The least value that needs this length; a result below it is overlong. C0 80, for example,
    // gathers to 0, which is below 0x80.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code_point = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code_point = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code_point = lead & 0x07;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto follower = static_cast<std::uint8_t>(text[i]);
        if ((follower & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // For E3 80 80 the value goes from 3 to 0xC0 and then to 0x3000.
        code_point = (code_point << 6) | (follower & 0x3F);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < smallest || code_point > 0x10FFFF || surrogate) {
        return std::nullopt;
    }
    return DecodedCodePoint{code_point, length};
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const auto decoded = decode_utf8(text);
        if (!decoded) {
            return false;
        }
        // A decoded length is at least 1, so each pass shortens the text and the loop ends.
        text.remove_prefix(decoded->length);
    }
    return true;
}

// The value is taken unchecked: a surrogate passed in would come out as three bytes that
// decode_utf8 refuses.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

}  // namespace tessaron::base
