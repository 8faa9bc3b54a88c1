// The in-memory form of a KDL document: nodes with their names, type annotations, entries and child
// blocks, in the order the text gives them. The template language reads templates through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessaron::tmpl::kdl {

// The value of `#null`.
struct Null {
    friend bool operator==(Null, Null) = default;
};

// A string, a 64-bit integer, a 64-bit float (`#inf`, `#-inf` and `#nan` included), a boolean or null.
// Integers written without a fraction or exponent stay integers; every other number is a float.
using Value = std::variant<std::string, std::int64_t, double, bool, Null>;

// One positional argument (`name` empty) or one property `name=value`.
struct Entry {
    std::optional<std::string> name;
    std::optional<std::string> type;  // the text inside the parentheses
    Value value;

    bool is_property() const { return name.has_value(); }
    friend bool operator==(const Entry&, const Entry&) = default;
};

struct Node {
    std::optional<std::string> type;
    std::string name;            // the name's value, with quotes and escapes resolved
    std::string name_spelling;   // the name exactly as the text writes it, for messages
    std::vector<Entry> entries;  // arguments and properties in document order; duplicates kept
    // Empty when the node has no child block; an empty vector for `{}`.
    std::optional<std::vector<Node>> children;

    friend bool operator==(const Node&, const Node&) = default;
};

struct Document {
    std::vector<Node> nodes;

    friend bool operator==(const Document&, const Document&) = default;
};

}  // namespace tessaron::tmpl::kdl
