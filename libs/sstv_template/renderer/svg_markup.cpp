/*
 * Appends small pieces of SVG text to a string owned by the caller. Numbers and colours are first
 * turned into text and then pass through the one string overload that writes the quotes. That
 * overload does not escape, so text that may hold special characters has to go through the
 * escaping function beforehand.
 */
#include "sstv_template/renderer/svg_markup.hpp"

#include <fmt/format.h>

#include "sstv_template/renderer/variable_value.hpp"

namespace tessaron::tmpl {

// Works in one pass over the input, so the "&" of an entity just written is not escaped again:
// a<b&c becomes a&lt;b&amp;c. Bytes of multi-byte UTF-8 characters take the default branch and
// stay intact.
std::string escape_svg_text(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

void write_attribute(std::string& body, std::string_view name, std::string_view value) {
    body += ' ';
    body += name;
    body += "=\"";
    body += value;
    body += '"';
}

// Converting to a string view first selects the other overload.
void write_attribute(std::string& body, std::string_view name, double value) {
    write_attribute(body, name, float_text(value));
}

std::string color_hex(const Color& color) {
    return fmt::format("#{:02x}{:02x}{:02x}", color.red, color.green, color.blue);
}

void write_color(std::string& body, std::string_view name, const Color& color) {
    write_attribute(body, name, color_hex(color));
    // SVG treats a missing opacity as 1, so an opaque colour needs no second attribute. An alpha
    // of 51 under "fill" adds fill-opacity 0.2.
    if (color.alpha != 255) {
        write_attribute(body, std::string(name) + "-opacity", color.alpha / 255.0);
    }
}

}  // namespace tessaron::tmpl
