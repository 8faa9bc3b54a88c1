// File names in config.toml. TOML text is UTF-8, while a file name on Linux is any bytes: a name
// that is not UTF-8 is written beside its readable form as an escaped byte string, so that the
// selection it names survives a restart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaron::app {

// `bytes` with printable ASCII as it is, a backslash as "\\" and every other byte as "\xHH"
// (upper-case hex digits): "bad\xFF.kdl" for the bytes 62 61 64 FF 2E 6B 64 6C.
std::string escape_file_name(std::string_view bytes);

// The bytes that `text` escapes; none when it holds a backslash that is neither "\\" nor "\x"
// with two hex digits, or a byte that escape_file_name would have escaped.
std::optional<std::string> unescape_file_name(std::string_view text);

}  // namespace tessaron::app
