// The settings file as the program keeps it for the whole run: the document with every byte the
// user wrote, its path, the error to show in the status bar, and whether saving is allowed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "toml_edit/document.hpp"

namespace tessaron::app {

struct ConfigStore {
    toml_edit::Document document;
    std::filesystem::path path;
    // The read or parse error from the start, or the error of the last failed save.
    std::optional<std::string> error;
    // Set when the file could not be read or parsed: it is then never written during the run.
    bool no_save = false;

    // Reads and parses `path`; never fails. A missing file is an empty document that the first
    // save creates; an unreadable or invalid one is an empty document with `error` and `no_save`.
    static ConfigStore open(std::filesystem::path path);

    // As `open`, with the file's contents already read.
    static ConfigStore from_text(std::filesystem::path path, std::string text);
};

}  // namespace tessaron::app
