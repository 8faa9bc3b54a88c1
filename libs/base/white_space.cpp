#include "base/white_space.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessaron::base {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Decodes the code point at the start of `text`; none for a malformed or overlong sequence.
std::optional<Decoded> decode_first(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<std::uint8_t>(text[0]);
    std::size_t length = 0;
    char32_t code_point = 0;
    if (lead < 0x80) {
        return Decoded{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code_point = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code_point = (code_point << 6) | (next & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < smallest[length] || code_point > 0x10FFFF) {
        return std::nullopt;
    }
    return Decoded{code_point, length};
}

// Length of the white-space code point that ends `text`, or 0.
std::size_t trailing_white_space(std::string_view text) {
    for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        const auto byte = static_cast<std::uint8_t>(text[text.size() - length]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        const auto decoded = decode_first(text.substr(text.size() - length));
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
        const auto decoded = decode_first(text);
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
