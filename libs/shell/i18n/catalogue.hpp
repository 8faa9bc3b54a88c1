// The two message catalogues built into the program, as Fluent resource texts in UTF-8. The build
// embeds i18n/catalogue/en.ftl and ja.ftl byte for byte; nothing is read from disk at run time.
#pragma once

#include "shell/i18n/language.hpp"

#include <string_view>

namespace tessaron::shell {

extern const std::string_view EN_MESSAGES;
extern const std::string_view JA_MESSAGES;

inline const std::string_view& catalogue(Language language) {
    return language == Language::Japanese ? JA_MESSAGES : EN_MESSAGES;
}

}  // namespace tessaron::shell
