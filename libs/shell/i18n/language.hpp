// The languages of the window: one byte as the settings store it, with the locale tag and the
// embedded message catalogue of each.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaron::shell {

enum class Language : std::uint8_t {
    English = 0,
    Japanese = 1,
};

// "en" or "ja".
constexpr std::string_view locale_tag(Language language) {
    return language == Language::Japanese ? "ja" : "en";
}

}  // namespace tessaron::shell
