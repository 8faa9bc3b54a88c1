/*
 * Turns the settings file into an editable document kept together with the exact text it came
 * from, and later takes in a text that has changed on disk. Opening ends in one of three stores:
 * an empty one for a missing file, a filled one for a valid file, or an empty one with the error
 * and no_save set. The same parsing path serves the start and outside edits, so both accept the
 * same files.
 */
#include "storage/config_store.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>

#include "sstv_template/regular_file.hpp"

#include "storage/settings_reader.hpp"
#include "toml_edit/key_bounds.hpp"

namespace tessaron::app {
namespace {

// The whole file, none when there is no file, or why it cannot be read. Only a regular file is
// read, and opening never waits, so a FIFO or a device put in its place is refused, not waited on.
[[nodiscard]] std::expected<std::optional<std::string>, ConfigError> read_file(
    const std::filesystem::path& path) {
    auto bytes = tmpl::read_regular_file(path);
    if (!bytes) {
        if (bytes.error().not_found) {
            return std::nullopt;
        }
        return std::unexpected(ConfigError{ConfigErrorKind::Read, std::move(bytes.error().message), 0, 0});
    }
    return std::string(bytes->begin(), bytes->end());
}

ConfigStore empty_store(std::filesystem::path path) {
    ConfigStore store;
    store.path = std::move(path);
    return store;
}

// The document is empty although the file may hold settings, so no_save has to go with it: a save
// from this store would replace the user's text.
ConfigStore failed_store(std::filesystem::path path, const ConfigError& error) {
    ConfigStore store = empty_store(std::move(path));
    store.error = to_string(error);
    store.no_save = true;
    return store;
}

}  // namespace

std::string to_string(const ConfigError& error) {
    switch (error.kind) {
        case ConfigErrorKind::Read:
            break;
        case ConfigErrorKind::Syntax:
            return fmt::format("{} (line {}, column {})", error.detail, error.line, error.column);
        case ConfigErrorKind::NotEditable:
            return "the settings file is laid out in a way that cannot be edited";
    }
    return error.detail;
}

// The parser's result is thrown away; it only vouches for the syntax and supplies the place of an
// error. The document is then built from the raw text, which keeps the user's bytes.
std::expected<toml_edit::Document, ConfigError> parse_config_text(std::string text) {
    // Checked first: the parser would not come back from a key of thousands of parts.
    if (const auto violation = toml_edit::find_key_bounds_violation(text)) {
        return std::unexpected(
            ConfigError{ConfigErrorKind::Syntax, violation->description, violation->line, violation->column});
    }
    try {
        static_cast<void>(toml::parse(text));
    } catch (const toml::parse_error& error) {
        const auto& begin = error.source().begin;
        return std::unexpected(
            ConfigError{ConfigErrorKind::Syntax, std::string(error.description()), begin.line, begin.column});
    }
    auto document = toml_edit::Document::create(std::move(text));
    if (!document) {
        return std::unexpected(ConfigError{ConfigErrorKind::NotEditable, {}, 0, 0});
    }
    return std::move(*document);
}

ConfigStore ConfigStore::open(std::filesystem::path path) {
    auto text = read_file(path);
    if (!text) {
        return failed_store(std::move(path), text.error());
    }
    if (!*text) {
        return empty_store(std::move(path));
    }
    return from_text(std::move(path), std::move(**text));
}

ConfigStore ConfigStore::from_text(std::filesystem::path path, std::string text) {
    // Parses a copy, because the text itself is still needed as disk_text.
    auto document = parse_config_text(text);
    if (!document) {
        return failed_store(std::move(path), document.error());
    }
    ConfigStore store = empty_store(std::move(path));
    store.document = std::move(*document);
    store.disk_text = std::move(text);
    // Comes after the document is in place, since the settings are loaded from the store.
    store.saved = load_settings(store);
    return store;
}

std::expected<void, ConfigError> ConfigStore::take_outside_edits() {
    auto text = read_file(path);
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    // Both sides are optionals, so a file that was missing and still is counts as unchanged. One
    // deleted since the last read differs, and is taken in as an empty document.
    if (*text == disk_text) {
        return {};
    }
    auto edited = parse_config_text(text->value_or(""));
    if (!edited) {
        return std::unexpected(std::move(edited.error()));
    }
    // Nothing in the store changes before the new text has parsed. After a failure disk_text is
    // still the old one, so the next call sees the difference again.
    document = std::move(*edited);
    disk_text = std::move(*text);
    merging = true;
    return {};
}

}  // namespace tessaron::app
