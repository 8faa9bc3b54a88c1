// A status-bar notice kept as what it says rather than in words, so that it reads in the language
// current when it is shown, even after the language changed: a catalogue message with its
// arguments, then ": " and a text that came worded from elsewhere (the system's error text) when
// there is one. A notice that only came worded has no message.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shell/i18n/localizer.hpp"
#include "shell/i18n/text_argument.hpp"

namespace tessaron::app {

struct Notice {
    std::string message_id;  // empty: `detail` alone
    std::vector<shell::TextArgument> arguments;
    std::string detail;

    // A text no catalogue holds, such as a folder's problem from the file system.
    static Notice worded(std::string text) { return Notice{{}, {}, std::move(text)}; }

    friend bool operator==(const Notice&, const Notice&) = default;
};

// The notice in the localizer's language.
std::string notice_text(const Notice& notice, const shell::Localizer& localizer);

}  // namespace tessaron::app
