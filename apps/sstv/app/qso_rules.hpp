// The QSO section's text rules, apart from its drawing: the contact's call sign in upper case as
// it is typed, and the contest serial number's increment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaron::app {

// The serial number a press of the increment button writes: `number` trimmed of white space,
// read as an unsigned 32-bit decimal with an optional leading "+", plus one (saturating at
// 4294967295), zero-padded to three digits. Nothing for an empty text, a sign alone, any other
// character or a value above 4294967295.
std::optional<std::string> incremented_qso_number(std::string_view number);

// Whether `text` holds a character with the Unicode Lowercase property.
bool has_lower_case(std::string_view text);

// `text` under the full Unicode upper-case mapping, where one character may become several.
std::string upper_cased(std::string_view text);

}  // namespace tessaron::app
