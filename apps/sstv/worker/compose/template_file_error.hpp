// TemplateFileError: why the selected template could not be had for a composition: its file, or
// what the parser found in it; one display text per kind, which the composition's error text is.
#pragma once

#include <cstdint>
#include <string>

#include "sstv_template/error.hpp"

namespace tessaron::app {

enum class TemplateFileErrorKind : std::uint8_t {
    TooLarge = 0,    // the file holds more than a template may
    Unreadable = 1,  // `detail`: the reading's text
    NotUtf8 = 2,     // the bytes are not UTF-8
    Invalid = 3,     // `parse`: what the parser found
};

struct TemplateFileError {
    TemplateFileErrorKind kind = TemplateFileErrorKind::Unreadable;
    std::string path;    // as displayed
    std::string detail;  // for Unreadable
    tmpl::TemplateError parse{};

    friend bool operator==(const TemplateFileError&, const TemplateFileError&) = default;
};

// The display text, e.g. "{path}: the file is larger than the 1 MiB a template may hold", or the
// parser's text.
std::string to_string(const TemplateFileError& error);

}  // namespace tessaron::app
