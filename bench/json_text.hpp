// The measuring tools' JSON string literals: quotes and backslashes escaped, control bytes as
// \u00XX, and on request every byte outside ASCII too, so a line stays valid for any input.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tessaron::bench {

enum class NonAscii { Keep, Escape };

inline std::string json_string(std::string_view text, NonAscii non_ascii = NonAscii::Keep) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || (non_ascii == NonAscii::Escape && byte >= 0x7F)) {
            out += fmt::format("\\u{:04x}", byte);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace tessaron::bench
