// Reads a KDL 2.0 document from text. Any failure, whether bad syntax, nesting too deep or a number the
// document model cannot hold, is one error without position: templates report it as it stands.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "sstv_template/kdl/document.hpp"

namespace tessaron::tmpl::kdl {

// Child blocks nest at most this deep, so no document can exhaust the stack.
inline constexpr int MAX_BLOCK_DEPTH = 128;

enum class ParseError {
    InvalidDocument,
};

// "Failed to parse KDL document".
std::string to_string(ParseError error);

// Parses UTF-8 text, an optional byte order mark first. Any thread may call it.
[[nodiscard]] std::expected<Document, ParseError> parse_document(std::string_view text);

}  // namespace tessaron::tmpl::kdl
