// The settings file as the program keeps it for the whole run: the document with every byte the
// user wrote, its path, the error to show in the status bar, and whether saving is allowed. It
// also remembers what the file held when the program last read or wrote it, so that a save never
// wipes what another program (an editor) wrote there in the meantime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "storage/settings.hpp"
#include "toml_edit/document.hpp"

namespace tessaron::app {

enum class ConfigErrorKind : std::uint8_t {
    Read = 0,         // the file could not be read; `detail` says why
    Syntax = 1,       // `detail` describes what breaks the TOML rules at `line`, `column`
    NotEditable = 2,  // laid out in a way that the editor cannot place values in
};

struct ConfigError {
    ConfigErrorKind kind = ConfigErrorKind::Read;
    std::string detail;
    std::size_t line = 0;
    std::size_t column = 0;

    friend bool operator==(const ConfigError&, const ConfigError&) = default;
};

// The display text: the reading's text, "{detail} (line {line}, column {column})", or "the
// settings file is laid out in a way that cannot be edited".
std::string to_string(const ConfigError& error);

struct ConfigStore {
    toml_edit::Document document;
    std::filesystem::path path;
    // The display text of the read or parse error from the start, or of the last failed save.
    std::optional<std::string> error;
    // Set when the file could not be read or parsed: it is then never written during the run.
    bool no_save = false;
    // The file's contents as last read or written; none while there was no file.
    std::optional<std::string> disk_text;
    // Set once another program changed the file during the run: from then on a save writes only
    // the values that the program changed, and the user's edits of the others stay.
    bool merging = false;
    // The program's settings as the file holds them: as read at the start (the App puts in what
    // it started with), then as each successful save wrote them.
    Settings saved;

    // Reads and parses `path`; never fails. A missing file is an empty document that the first
    // save creates; an unreadable or invalid one is an empty document with `error` and `no_save`.
    static ConfigStore open(std::filesystem::path path);

    // As `open`, with the file's contents already read.
    static ConfigStore from_text(std::filesystem::path path, std::string text);

    // Takes in what another program wrote to the file since it was last read or written: the
    // document is read again and `merging` set. The error (the file cannot be read or is not
    // valid any more) means that nothing may be written now.
    [[nodiscard]] std::expected<void, ConfigError> take_outside_edits();
};

// The editable document of a settings text, or what makes it unusable: a key or table header
// beyond the bounds the parser can take or a TOML syntax error, with its place, or a layout the
// editor cannot place.
[[nodiscard]] std::expected<toml_edit::Document, ConfigError> parse_config_text(std::string text);

}  // namespace tessaron::app
