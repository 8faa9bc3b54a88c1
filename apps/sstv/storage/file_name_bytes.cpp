/*
 * Maps arbitrary file-name bytes to printable ASCII text and back. Both directions share one test
 * for bytes that stand for themselves, so the reader takes unescaped exactly what the writer
 * leaves unescaped. Writing has no refusal, while reading gives up at the first malformed spot.
 */
#include "storage/file_name_bytes.hpp"

#include <fmt/format.h>

#include <charconv>

namespace tessaron::app {
namespace {

// A byte from 0x80 up fails either way: it is negative where char is signed, and above 0x7E where
// it is not.
bool kept_as_is(char c) {
    return c >= 0x20 && c <= 0x7E && c != '\\';
}

}  // namespace

std::string escape_file_name(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        if (kept_as_is(c)) {
            text.push_back(c);
        } else if (c == '\\') {
            text += "\\\\";
        } else {
            text += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
        }
    }
    return text;
}

std::optional<std::string> unescape_file_name(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (kept_as_is(c)) {
            bytes.push_back(c);
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            return std::nullopt;
        }
        if (text[i + 1] == '\\') {
            bytes.push_back('\\');
            ++i;
            continue;
        }
        unsigned value = 0;
        const char* digits = text.data() + i + 2;
        // The length test comes before from_chars, which would otherwise read past the end: "\x4"
        // has 3 characters and needs 4. Comparing `ptr` demands two digits, since "4G" stops after
        // one.
        if (text[i + 1] != 'x' || i + 4 > text.size() ||
            std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(value));
        // With the loop's own step this passes the four characters of "\xHH".
        i += 3;
    }
    return bytes;
}

}  // namespace tessaron::app
