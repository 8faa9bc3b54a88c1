// IoError: a failed file, directory or process operation of the application core, as the
// operating system reported it, with the path it concerned when there is one.
#pragma once

#include <filesystem>
#include <string>

namespace tessaron::app {

struct IoError {
    int code = 0;                // errno value
    std::filesystem::path path;  // empty when the failure concerns no path
    std::string message;         // own words in place of the system's text, or empty

    // The failure `code` (an errno value) of an operation on `path`.
    static IoError from_errno(int code, std::filesystem::path path = {}) {
        return {code, std::move(path), {}};
    }

    friend bool operator==(const IoError&, const IoError&) = default;
};

// The display text: `message` when set, else the system's text for `code`, e.g. "Not a directory".
std::string to_string(const IoError& error);

// The rendering after "Error: " when start-up stops: the path, the display text and the errno
// name, e.g. "/home/ada/.config: Not a directory (ENOTDIR)".
std::string debug_text(const IoError& error);

}  // namespace tessaron::app
