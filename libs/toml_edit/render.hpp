// TOML spellings of the values and keys an editor writes: basic strings, bare or quoted keys,
// floats in their shortest form, booleans.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessaron::toml_edit {

// A basic string with the escapes TOML requires; bytes that are not UTF-8 become U+FFFD, so the
// document stays valid whatever the text holds.
std::string render_string(std::string_view text);

// A bare key when `key` is made only of ASCII letters, digits, "_" and "-", else a quoted one.
std::string render_key(std::string_view key);

// The segments joined by dots, each as render_key spells it.
std::string render_key_path(std::span<const std::string> path);

// The shortest text that reads back as `value`, with ".0" on integral values ("1.0", "0.3").
std::string render_float(double value);

std::string render_bool(bool value);

}  // namespace tessaron::toml_edit
