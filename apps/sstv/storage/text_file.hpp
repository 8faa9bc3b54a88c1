// Reading the small UTF-8 text files that live beside config.toml (the rig script, the band plan):
// a missing file is told apart from one that cannot be read, and only a regular file is read, so
// a FIFO or a device put in its place never blocks the reader.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::app {

enum class TextFileErrorKind : std::uint8_t {
    Read = 0,         // the file could not be read; `detail` says why
    InvalidUtf8 = 1,  // its bytes are not UTF-8
};

struct TextFileError {
    TextFileErrorKind kind = TextFileErrorKind::Read;
    std::string detail;  // the reading's text, such as "Is a directory" or "not a regular file"

    friend bool operator==(const TextFileError&, const TextFileError&) = default;
};

// The display text: the reading's text, or "stream did not contain valid UTF-8".
std::string to_string(const TextFileError& error);

// The file's text; nothing when it does not exist; otherwise why it cannot be had.
[[nodiscard]] std::expected<std::optional<std::string>, TextFileError> read_text_file(
    const std::filesystem::path& path);

}  // namespace tessaron::app
