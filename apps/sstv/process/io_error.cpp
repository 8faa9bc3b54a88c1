/*
 * Turns an IoError into text, debug_text building on to_string.
 */
#include "process/io_error.hpp"

#include <cstring>

namespace tessaron::app {

std::string to_string(const IoError& error) {
    if (!error.message.empty()) {
        return error.message;
    }
    return std::strerror(error.code);
}

std::string debug_text(const IoError& error) {
    std::string text;
    if (!error.path.empty()) {
        text = error.path.string() + ": ";
    }
    text += to_string(error);
    // Null for a number the C library has no name for, so code 9999 ends in "(errno 9999)".
    const char* name = ::strerrorname_np(error.code);
    text += " (";
    text += name != nullptr ? name : "errno " + std::to_string(error.code);
    text += ')';
    return text;
}

}  // namespace tessaron::app
