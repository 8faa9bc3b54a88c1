// Readers for the entries and children of one KDL node of a template: the checks every node passes
// and the typed property reads, each refusing with the message a template author sees.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sstv_template/kdl/document.hpp"
#include "sstv_template/parser/layer.hpp"

namespace tessaron::tmpl::parser {

using Children = std::vector<kdl::Node>;

// Refuses an unknown or repeated property, a wrong number of positional arguments and, last, a type
// annotation on the node. Runs before any value of the node is read.
void check_node_entries(const kdl::Node& node, std::initializer_list<std::string_view> allowed,
                        std::size_t argument_count);

// The child block; refuses a node without one.
const Children& require_child_block(const kdl::Node& node);

// Refuses the first child whose name is not one of `allowed`.
void check_child_names(const Children& children, std::initializer_list<std::string_view> allowed);

// The only child named `name`; refuses a missing or a repeated one.
const kdl::Node& require_child(const Children& children, std::string_view name);

// The only child named `name`, or null when there is none; refuses a repeated one.
const kdl::Node* optional_child(const Children& children, std::string_view name);

// The property `name`, or null; refuses a repeated one.
const kdl::Entry* find_property(const kdl::Node& node, std::string_view name);

// A required string property; a type annotation on the value is ignored.
const std::string& string_property(const kdl::Node& node, std::string_view name);

// A required integer property; a float such as 400.0 is refused.
std::int64_t integer_property(const kdl::Node& node, std::string_view name);

// An optional plain, finite number; integers become floats.
std::optional<double> number_property(const kdl::Node& node, std::string_view name);

enum class Negatives : std::uint8_t { Refused, Allowed };

// An optional finite number with a unit: (fw), (fh) or (em).
std::optional<Length> length_property(const kdl::Node& node, std::string_view name, Negatives negatives);

// As length_property, refusing a missing property.
Length required_length(const kdl::Node& node, std::string_view name, Negatives negatives);

// The message of a required property that is missing.
[[noreturn]] void refuse_missing_property(const kdl::Node& node, std::string_view name);

}  // namespace tessaron::tmpl::parser
