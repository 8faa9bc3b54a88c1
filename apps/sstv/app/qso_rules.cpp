/*
 * Parses the contest number by hand-checked digits and from_chars, and leaves case questions to
 * ICU so that they follow Unicode rather than ASCII. The functions share no state.
 */
#include "app/qso_rules.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "base/white_space.hpp"

namespace tessaron::app {

std::optional<std::string> incremented_qso_number(std::string_view number) {
    std::string_view digits = base::trim_white_space(number);
    // Only one plus is dropped, so "++1" still holds a sign and fails the digit check.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    // from_chars would take a "-" of its own: only digits may be left.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits alone can still overflow: 4294967296 sets an error here.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if (value < std::numeric_limits<std::uint32_t>::max()) {
        ++value;
    }
    // Three is a minimum width: 999 becomes "1000".
    return fmt::format("{:03}", value);
}

bool has_lower_case(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 code_point = 0;
        // Moves offset past the character and yields a negative code point for ill-formed bytes,
        // which are skipped.
        U8_NEXT(bytes, offset, length, code_point);
        if (code_point >= 0 && u_hasBinaryProperty(code_point, UCHAR_LOWERCASE)) {
            return true;
        }
    }
    return false;
}

std::string upper_cased(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // give "i" a dotted capital.
    unicode.toUpper(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

}  // namespace tessaron::app
