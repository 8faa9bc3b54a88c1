/*
 * Turns values and key paths into TOML text, without shared state. Strings are first made valid
 * UTF-8 and then escaped byte by byte; a key that cannot stand bare takes the same route, and a
 * path joins such keys with dots.
 */
#include "toml_edit/render.hpp"

#include <fmt/format.h>
#include <array>
#include <charconv>

#include "base/utf8_lossy.hpp"

namespace tessaron::toml_edit {
namespace {

bool is_bare_key(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    for (const char c : key) {
        const bool bare = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '-';
        if (!bare) {
            return false;
        }
    }
    return true;
}

void append_escaped(std::string& out, char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
        out += fmt::format("\\u{:04X}", byte);
    } else {
        out.push_back(c);
    }
}

}  // namespace

std::string render_string(std::string_view text) {
    const std::string valid = base::decode_utf8_lossy(text);
    std::string out = "\"";
    for (const char c : valid) {
        append_escaped(out, c);
    }
    out.push_back('"');
    return out;
}

std::string render_key(std::string_view key) {
    return is_bare_key(key) ? std::string(key) : render_string(key);
}

std::string render_key_path(std::span<const std::string> path) {
    std::string out;
    for (const auto& segment : path) {
        // Testing `out` is enough to place the dots, because even an empty segment adds two
        // quotes.
        if (!out.empty()) {
            out.push_back('.');
        }
        out += render_key(segment);
    }
    return out;
}

std::string render_float(double value) {
    // The shortest form of a double needs at most 24 characters, so the buffer cannot run out.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string out(buffer.data(), result.ptr);
    // "60" becomes "60.0", since TOML would read it as an integer; "1e+21", "inf" and "nan" are
    // floats already.
    if (out.find_first_of(".eni") == std::string::npos) {
        out += ".0";
    }
    return out;
}

std::string render_bool(bool value) {
    return value ? "true" : "false";
}

}  // namespace tessaron::toml_edit
