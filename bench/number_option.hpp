// The measuring tools' reading of a numeric command-line value: the whole text or nothing, and
// only within the bounds the tool can work with, so that an absurd value is refused with a usage
// message instead of ending in an allocation failure or a silent nonsense result.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace tessaron::bench {

// Sample rates the tools take: from one that still carries every SSTV tone to the highest a sound
// card offers.
inline constexpr std::uint32_t MIN_SAMPLE_RATE = 6'000;
inline constexpr std::uint32_t MAX_SAMPLE_RATE = 384'000;

template <class T>
std::optional<T> parse_number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The number `text` spells when it lies in [low, high]; NaN lies nowhere.
template <class T>
std::optional<T> parse_number(std::string_view text, T low, T high) {
    const std::optional<T> value = parse_number<T>(text);
    if (!value || !(*value >= low && *value <= high)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tessaron::bench
