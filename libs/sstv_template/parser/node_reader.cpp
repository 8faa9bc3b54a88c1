/*
 * Gives template parsing checked access to KDL nodes: which properties and children a node may
 * have, and typed values read from them. Broken rules end in refuse with a message naming the
 * offending item, and the code relies on that call never returning, since the lines after it use
 * the value just tested. Absence is reported as null or an empty optional by the optional readers
 * and refused by the required ones. Returned references and pointers lead into the node tree
 * passed in, so the tree has to outlive them.
 */
#include "sstv_template/parser/node_reader.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "sstv_template/parser/refusal.hpp"

namespace tessaron::tmpl::parser {
namespace {

bool contains(std::initializer_list<std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string property_message(std::string_view name, std::string_view what) {
    return "property " + ticked(name) + " " + std::string(what);
}

// Integers and decimals are both accepted, so 50 and 50.0 read alike; a value of another kind
// gives none. Integers beyond 2^53 may be rounded.
std::optional<double> as_number(const kdl::Value& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*integer);
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return *number;
    }
    return std::nullopt;
}

// The first child named `name`, refusing a later one of the same name.
const kdl::Node* unique_child(const Children& children, std::string_view name) {
    // The scan goes on after a match, because a duplicate can only be noticed by looking at the
    // remaining children.
    const kdl::Node* found = nullptr;
    for (const kdl::Node& child : children) {
        if (child.name != name) {
            continue;
        }
        if (found != nullptr) {
            refuse("duplicate child " + ticked(name));
        }
        found = &child;
    }
    return found;
}

}  // namespace

void refuse_missing_property(const kdl::Node& node, std::string_view name) {
    refuse(ticked(node.name_spelling) + " requires property " + ticked(name));
}

namespace {

// A required property whose value must be a T; a type annotation on the value is ignored.
template <typename T>
const T& required_property(const kdl::Node& node, std::string_view name, std::string_view wrong_kind) {
    const kdl::Entry* entry = find_property(node, name);
    if (entry == nullptr) {
        refuse_missing_property(node, name);
    }
    // The stored kind must match T exactly and nothing is converted, so 2.0 is refused where an
    // integer is required.
    const auto* value = std::get_if<T>(&entry->value);
    if (value == nullptr) {
        refuse(property_message(name, wrong_kind));
    }
    return *value;
}

}  // namespace

void check_node_entries(const kdl::Node& node, std::initializer_list<std::string_view> allowed,
                        std::size_t argument_count) {
    // Properties are checked in document order while arguments are only counted, so a node with
    // several mistakes is refused for its first bad property, then for its argument count, and
    // last for its type.
    std::size_t arguments = 0;
    // These views point into the entries' own names, which stay put during the loop.
    std::vector<std::string_view> seen;
    for (const kdl::Entry& entry : node.entries) {
        if (!entry.is_property()) {
            ++arguments;
            continue;
        }
        const std::string& name = *entry.name;
        if (!contains(allowed, name)) {
            refuse("unknown property " + ticked(name) + " on " + ticked(node.name_spelling));
        }
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            refuse("duplicate property " + ticked(name) + " on " + ticked(node.name_spelling));
        }
        seen.push_back(name);
    }
    if (arguments != argument_count) {
        refuse(ticked(node.name_spelling) + " requires " + std::to_string(argument_count) +
               " positional argument(s)");
    }
    if (node.type.has_value()) {
        refuse("node " + ticked(node.name_spelling) + " must not have a type");
    }
}

const Children& require_child_block(const kdl::Node& node) {
    // A block that is present but empty passes; only a node without a block is refused.
    if (!node.children.has_value()) {
        refuse(ticked(node.name_spelling) + " requires a child block");
    }
    return *node.children;
}

void check_child_names(const Children& children, std::initializer_list<std::string_view> allowed) {
    // Repeated names pass here; a duplicate is refused once that child is fetched by name.
    for (const kdl::Node& child : children) {
        if (!contains(allowed, child.name)) {
            refuse("unknown child " + ticked(child.name_spelling));
        }
    }
}

const kdl::Node& require_child(const Children& children, std::string_view name) {
    const kdl::Node* child = unique_child(children, name);
    if (child == nullptr) {
        refuse("missing child " + ticked(name));
    }
    return *child;
}

const kdl::Node* optional_child(const Children& children, std::string_view name) {
    return unique_child(children, name);
}

const kdl::Entry* find_property(const kdl::Node& node, std::string_view name) {
    const kdl::Entry* found = nullptr;
    for (const kdl::Entry& entry : node.entries) {
        if (!entry.is_property() || *entry.name != name) {
            continue;
        }
        // Duplicates are refused here as well, so the property readers never pick one of two
        // values even for a node that did not go through check_node_entries.
        if (found != nullptr) {
            refuse("duplicate property " + ticked(name) + " on " + ticked(node.name_spelling));
        }
        found = &entry;
    }
    return found;
}

const std::string& string_property(const kdl::Node& node, std::string_view name) {
    return required_property<std::string>(node, name, "must be a string");
}

std::int64_t integer_property(const kdl::Node& node, std::string_view name) {
    return required_property<std::int64_t>(node, name, "must be an integer");
}

std::optional<double> number_property(const kdl::Node& node, std::string_view name) {
    const kdl::Entry* entry = find_property(node, name);
    if (entry == nullptr) {
        return std::nullopt;
    }
    // The annotation is tested before the value, so (fw)45 is refused for its unit although 45 is
    // a valid number.
    if (entry->type.has_value()) {
        refuse(property_message(name, "must not have a unit"));
    }
    const auto number = as_number(entry->value);
    if (!number.has_value()) {
        refuse(property_message(name, "must be a number"));
    }
    if (!std::isfinite(*number)) {
        refuse(property_message(name, "must be finite"));
    }
    return number;
}

std::optional<Length> length_property(const kdl::Node& node, std::string_view name, Negatives negatives) {
    const kdl::Entry* entry = find_property(node, name);
    if (entry == nullptr) {
        return std::nullopt;
    }
    const auto number = as_number(entry->value);
    if (!number.has_value()) {
        refuse(property_message(name, "must be a number"));
    }
    // The range is tested before the unit, so -5 without a unit is reported as negative when
    // negatives are refused, and as lacking a unit otherwise. NaN compares false with zero, so it
    // takes the finiteness test to catch it.
    const bool refuse_negative = negatives == Negatives::Refused;
    // -0.0 is not below zero, so it passes as a non-negative length.
    if (!std::isfinite(*number) || (refuse_negative && *number < 0.0)) {
        refuse(
            property_message(name, refuse_negative ? "must be finite and non-negative" : "must be finite"));
    }
    if (!entry->type.has_value()) {
        refuse(property_message(name, "requires a unit"));
    }
    // Units match exactly, including case: (fw)50 yields 50 with FrameWidth, while (FW)50 falls
    // through to the refusal at the end.
    const std::string& unit = *entry->type;
    if (unit == "fw") {
        return Length{*number, LengthUnit::FrameWidth};
    }
    if (unit == "fh") {
        return Length{*number, LengthUnit::FrameHeight};
    }
    if (unit == "em") {
        return Length{*number, LengthUnit::Em};
    }
    refuse("unknown length unit `(" + unit + ")`");
}

Length required_length(const kdl::Node& node, std::string_view name, Negatives negatives) {
    // Only absence is left to handle here, because a value that is present but malformed has
    // already been refused.
    auto length = length_property(node, name, negatives);
    if (!length.has_value()) {
        refuse_missing_property(node, name);
    }
    return *length;
}

}  // namespace tessaron::tmpl::parser
