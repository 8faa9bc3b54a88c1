// Readable gtest output for rig values: errors by their display text, results by their value.
#pragma once

#include "values/rig_port_error.hpp"

#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessaron::app {

// gtest finds PrintTo through the namespace of the argument's type, or of its template arguments,
// so these overloads have to stay in this namespace.
inline void PrintTo(const RigPortError& error, std::ostream* out) {
    *out << "RigPortError(" << to_string(error) << ")";
}

// Must stand above the PrintTo template that calls it: argument-dependent look-up for a vector of
// strings searches only std.
inline void print_value(const std::vector<std::string>& lines, std::ostream* out) {
    *out << "{";
    for (const std::string& line : lines) {
        *out << " \"" << line << "\"";
    }
    *out << " }";
}

template <class T>
void print_value(const T& value, std::ostream* out) {
    // A type without a stream operator still compiles and prints a placeholder.
    if constexpr (requires { *out << value; }) {
        *out << value;
    } else {
        *out << "(a value)";
    }
}

template <class T>
void PrintTo(const std::expected<T, RigPortError>& result, std::ostream* out) {
    if (result) {
        // An expected<void> has no value to print.
        if constexpr (!std::is_void_v<T>) {
            print_value(*result, out);
        }
    } else {
        PrintTo(result.error(), out);
    }
}

}  // namespace tessaron::app
