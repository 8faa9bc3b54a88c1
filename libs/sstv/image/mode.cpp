/*
 * Converts modes to and from text: to_string() gives the identifier, while find_mode_by_name()
 * searches the catalogue names.
 */
#include "sstv/image/mode.hpp"

#include <algorithm>

namespace tessaron::sstv {
namespace {

// Folds only A to Z, whatever the locale; other bytes pass unchanged.
constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

std::string to_string(SstvMode mode) {
    return std::string(mode_identifier(mode));
}

std::optional<SstvMode> find_mode_by_name(std::string_view name) {
    for (std::size_t index = 0; index < MODE_COUNT; ++index) {
        if (equals_ignoring_ascii_case(MODE_CATALOGUE[index].name, name)) {
            // The cast relies on catalogue and enum having one order: "pd120" matches index 13,
            // Pd120.
            return static_cast<SstvMode>(index);
        }
    }
    return std::nullopt;
}

}  // namespace tessaron::sstv
