// Reading the small UTF-8 text files that live beside config.toml (the rig script, the band plan):
// a missing file is told apart from one that cannot be read, and only a regular file is read, so
// a FIFO or a device put in its place never blocks the reader.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::app {

// The file's text; nothing when it does not exist; otherwise the failure's text, such as
// "Is a directory", "not a regular file" or "stream did not contain valid UTF-8".
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_text_file(
    const std::filesystem::path& path);

}  // namespace tessaron::app
