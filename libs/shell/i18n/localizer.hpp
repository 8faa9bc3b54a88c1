// Every word the window shows: the catalogue of one language, looked up by message id and
// formatted with named arguments. A missing message shows as its id, so a gap never stops the
// program. Built and used on the UI thread.
#pragma once

#include "shell/i18n/fluent_bundle.hpp"
#include "shell/i18n/language.hpp"
#include "shell/i18n/text_argument.hpp"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tessaron::shell {

class Localizer {
  public:
    // Parses the embedded catalogue of `language`. A broken catalogue is a broken build: it throws
    // base::InvariantViolation ("bundled locale resource parses" or "bundled locale resource has
    // no conflicting messages").
    explicit Localizer(Language language);

    // The message's text, or `id` itself when the catalogue has no such message.
    std::string text(std::string_view id) const;

    // The same, with `arguments` for the message's variables; the last of several with one name counts.
    std::string text_with_args(std::string_view id, std::span<const TextArgument> arguments) const;
    std::string text_with_args(std::string_view id, std::initializer_list<TextArgument> arguments) const {
        return text_with_args(id, std::span<const TextArgument>(arguments.begin(), arguments.size()));
    }

    Language language() const { return m_language; }

  private:
    FluentBundle m_bundle;
    Language m_language;
};

}  // namespace tessaron::shell
