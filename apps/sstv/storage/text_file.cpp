/*
 * Turns a regular-file read into three outcomes: the text, nothing for a missing file, or an error
 * that to_string can put into words.
 */
#include "storage/text_file.hpp"

#include "base/utf8.hpp"
#include "sstv_template/regular_file.hpp"

namespace tessaron::app {

std::string to_string(const TextFileError& error) {
    switch (error.kind) {
        case TextFileErrorKind::Read:
            return error.detail;
        case TextFileErrorKind::InvalidUtf8:
            return "stream did not contain valid UTF-8";
    }
    // Reached only when `kind` holds a value outside the enumerators.
    return error.detail;
}

std::expected<std::optional<std::string>, TextFileError> read_text_file(const std::filesystem::path& path) {
    auto bytes = tmpl::read_regular_file(path);
    if (!bytes) {
        if (bytes.error().not_found) {
            // An empty optional is a success, so callers must check the inner value as well as the
            // outer one.
            return std::optional<std::string>{};
        }
        return std::unexpected(TextFileError{TextFileErrorKind::Read, std::move(bytes.error().message)});
    }
    std::string text(bytes->begin(), bytes->end());
    if (!base::is_valid_utf8(text)) {
        // `detail` stays empty because to_string has a fixed text for this kind.
        return std::unexpected(TextFileError{TextFileErrorKind::InvalidUtf8, {}});
    }
    return std::optional<std::string>(std::move(text));
}

}  // namespace tessaron::app
