/*
 * Builds call signs and extensions from text, checking all of it before a byte is stored, so an
 * object never holds a refused text. parse trims and says why it refuses; the two other factories
 * take bytes untrimmed and answer only none.
 */
#include "sstv_fskid/id.hpp"

#include <algorithm>

#include "base/white_space.hpp"

namespace tessaron::fskid {

std::expected<FskIdValue, FskIdError> FskIdValue::parse(std::string_view text) {
    const std::string_view trimmed = base::trim_white_space(text);
    if (trimmed.empty()) {
        return std::unexpected(FskIdError::empty());
    }
    // Size is measured after trimming, and this bound is what keeps the copy below inside m_bytes.
    if (trimmed.size() > FSKID_MAX_CALL_BYTES) {
        return std::unexpected(FskIdError::too_long());
    }
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(trimmed[i]);
        if (byte < 0x20 || byte == 0x21 || byte >= 0x60) {
            return std::unexpected(FskIdError::invalid_byte(byte, i));
        }
    }
    FskIdValue value;
    std::ranges::copy(trimmed, value.m_bytes.begin());
    value.m_length = static_cast<std::uint8_t>(trimmed.size());
    return value;
}

std::optional<FskIdValue> FskIdValue::from_received(std::string_view bytes) {
    const bool on_air = std::ranges::all_of(bytes, [](char c) {
        const auto byte = static_cast<std::uint8_t>(c);
        return byte >= 0x20 && byte < 0x60;
    });
    // all_of is true for empty input, so emptiness needs its own test.
    if (bytes.empty() || bytes.size() > FSKID_MAX_CALL_BYTES || !on_air) {
        return std::nullopt;
    }
    FskIdValue value;
    std::ranges::copy(bytes, value.m_bytes.begin());
    value.m_length = static_cast<std::uint8_t>(bytes.size());
    return value;
}

// Without the unsigned cast a byte such as 0xC3 would be negative where char is signed and pass
// the ASCII test. Empty text is accepted.
std::optional<FskIdExtension> FskIdExtension::from_text(std::string_view text) {
    if (text.size() > FSKID_MAX_EXTENSION_BYTES ||
        !std::ranges::all_of(text, [](char c) { return static_cast<std::uint8_t>(c) < 0x80; })) {
        return std::nullopt;
    }
    FskIdExtension extension;
    std::ranges::copy(text, extension.m_bytes.begin());
    extension.m_length = static_cast<std::uint8_t>(text.size());
    return extension;
}

}  // namespace tessaron::fskid
