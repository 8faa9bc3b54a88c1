// Prints a parsed KDL document in the canonical form of the KDL conformance suite, so that tests can
// compare a parse with the suite's expected output byte for byte. Test code only: the program never
// writes KDL.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "base/utf8.hpp"
#include "sstv_template/kdl/characters.hpp"
#include "sstv_template/kdl/document.hpp"

namespace tessaron::tmpl::kdl::testing {

// Empty text needs quotes, or it would vanish from the output. Allowed characters alone are not
// enough either: the whole word must also classify as an identifier, or it would not read back as
// the same string.
inline bool can_be_bare(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (std::string_view rest = text; !rest.empty();) {
        const auto decoded = base::decode_utf8(rest);
        if (!decoded || !is_identifier_char(decoded->code_point)) {
            return false;
        }
        rest.remove_prefix(decoded->length);
    }
    return classify_bare_word(text) == BareWord::Identifier;
}

inline std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (std::string_view rest = text; !rest.empty();) {
        const auto decoded = base::decode_utf8(rest);
        // A byte that does not decode becomes U+FFFD and is skipped alone, so the loop moves
        // forward on malformed text too.
        const char32_t c = decoded ? decoded->code_point : 0xFFFD;
        rest.remove_prefix(decoded ? decoded->length : 1);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (is_newline(c) || is_disallowed_literal(c)) {
                    char digits[8];
                    const auto end =
                        std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(c), 16).ptr;
                    out += "\\u{" + std::string(digits, end) + "}";
                } else {
                    base::append_utf8(out, c);
                }
        }
    }
    return out + "\"";
}

inline std::string string_form(std::string_view text) {
    return can_be_bare(text) ? std::string(text) : quoted(text);
}

// Plain decimals for moderate magnitudes, `E` notation beyond; always a digit after the point.
inline std::string float_form(double value) {
    if (std::isnan(value)) {
        return "#nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "#inf" : "#-inf";
    }
    char buffer[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // so no accuracy is lost in a round trip.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));  // like -1.25e+10
    std::string out;
    // The sign is taken from the text, not from a comparison with zero, so negative zero keeps it
    // and prints as -0.0.
    if (scientific.front() == '-') {
        out.push_back('-');
        scientific.remove_prefix(1);
    }
    const std::size_t e = scientific.find('e');
    std::string digits;
    // Leaves the significant digits alone: 1.25e+10 gives "125", with the point understood after
    // the first digit.
    for (const char c : scientific.substr(0, e)) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    std::string_view exponent_text = scientific.substr(e + 1);
    const bool negative_exponent = exponent_text.front() == '-';
    // to_chars writes a sign even on a positive exponent, and from_chars does not accept a plus,
    // so the sign is removed and applied by hand.
    exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    exponent = negative_exponent ? -exponent : exponent;

    if (exponent >= -5 && exponent < 10) {
        // 1234.5 has digits "12345" and exponent 3, so the first four form the whole part: 1234.5.
        // For 1000 the digits are just "1" and zeros fill them up to "1000", which gives 1000.0.
        if (exponent >= 0) {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            digits.resize(std::max(digits.size(), whole), '0');
            const std::string fraction = digits.substr(whole);
            return out + digits.substr(0, whole) + "." + (fraction.empty() ? "0" : fraction);
        }
        // 0.00125 has exponent -3, so two zeros go between the point and "125".
        return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    // 1e10 becomes 1.0E+10 and 0.0000015 becomes 1.5E-6; the exponent passes through an int, which
    // sheds the leading zero to_chars writes.
    const std::string fraction = digits.substr(1);
    return out + digits.substr(0, 1) + "." + (fraction.empty() ? "0" : fraction) + "E" +
           (negative_exponent ? "-" : "+") + std::to_string(negative_exponent ? -exponent : exponent);
}

// std::visit hands over each alternative with its own type, so the integer 10 prints as 10 and the
// double as 10.0, and the two remain different kinds when parsed again.
inline std::string value_form(const Value& value) {
    struct Visitor {
        std::string operator()(const std::string& text) const { return string_form(text); }
        std::string operator()(std::int64_t integer) const { return std::to_string(integer); }
        std::string operator()(double number) const { return float_form(number); }
        std::string operator()(bool flag) const { return flag ? "#true" : "#false"; }
        std::string operator()(Null) const { return "#null"; }
    };
    return std::visit(Visitor{}, value);
}

// The annotation belongs to the value, so in a property it follows the equals sign: x=(fw)10.
inline std::string typed_value_form(const Entry& entry) {
    return (entry.type ? "(" + string_form(*entry.type) + ")" : std::string()) + value_form(entry.value);
}

// Arguments in order, then properties sorted by name with only the last of each name; an empty
// child block is not printed.
inline void print_node(const Node& node, std::size_t indent, std::string& out) {
    out.append(indent, ' ');
    if (node.type) {
        out += "(" + string_form(*node.type) + ")";
    }
    out += string_form(node.name);
    // Holds pointers into node.entries, which stay valid as the node is not changed while
    // printing. The map's key order is the sorted order of the output.
    std::map<std::string, const Entry*> properties;
    for (const Entry& entry : node.entries) {
        if (entry.is_property()) {
            // Assignment replaces an earlier entry of the same name: of x=(fw)10 and a later x=3,
            // only x=3 is printed.
            properties[*entry.name] = &entry;
        } else {
            // Arguments are written at once while properties wait in the map, so an argument that
            // followed a property still comes first.
            out += " " + typed_value_form(entry);
        }
    }
    for (const auto& [name, entry] : properties) {
        out += " " + string_form(name) + "=" + typed_value_form(*entry);
    }
    if (node.children && !node.children->empty()) {
        out += " {\n";
        for (const Node& child : *node.children) {
            // Recurses once per level of blocks; for a parsed document MAX_BLOCK_DEPTH bounds
            // this.
            print_node(child, indent + 4, out);
        }
        out.append(indent, ' ');
        out += "}";
    }
    out += "\n";
}

// An empty document is a single newline, not empty text. Otherwise print_node ends its own output
// with a newline, so nothing is added between nodes.
inline std::string canonical_form(const Document& document) {
    if (document.nodes.empty()) {
        return "\n";
    }
    std::string out;
    for (const Node& node : document.nodes) {
        print_node(node, 0, out);
    }
    return out;
}

}  // namespace tessaron::tmpl::kdl::testing
