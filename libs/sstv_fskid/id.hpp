// The FSK ID texts: the call sign sent after a picture and the optional extension (such as a
// contest serial number) sent after it. Both are ASCII by construction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "sstv_fskid/error.hpp"

namespace tessaron::fskid {

inline constexpr std::size_t FSKID_MAX_CALL_BYTES = 16;
inline constexpr std::size_t FSKID_MAX_EXTENSION_BYTES = 9;

// A call sign of 1 to 16 bytes, each a blank or from 0x22 to 0x5F: digits, upper-case letters and
// the punctuation of that range.
class FskIdValue {
  public:
    // Trims Unicode white space at both ends, then checks the rest: Empty, TooLong (more than 16
    // bytes), or InvalidByte with the first byte below 0x20, equal to 0x21 or from 0x60 up.
    [[nodiscard]] static std::expected<FskIdValue, FskIdError> parse(std::string_view text);

    // A call sign as a receiver heard it: 1 to 16 bytes from 0x20 to 0x5F, kept as they are, else
    // none. Unlike parse it keeps 0x21, which stands for an end symbol sent before any character.
    static std::optional<FskIdValue> from_received(std::string_view bytes);

    std::string_view text() const { return {m_bytes.data(), m_length}; }

    friend bool operator==(const FskIdValue& a, const FskIdValue& b) { return a.text() == b.text(); }

  private:
    FskIdValue() = default;

    std::array<char, FSKID_MAX_CALL_BYTES> m_bytes{};
    std::uint8_t m_length = 0;
};

// An extension text of up to 9 ASCII bytes, sent after the call sign.
class FskIdExtension {
  public:
    // None when `text` is longer than 9 bytes or holds a byte outside ASCII.
    static std::optional<FskIdExtension> from_text(std::string_view text);

    std::string_view text() const { return {m_bytes.data(), m_length}; }

    friend bool operator==(const FskIdExtension& a, const FskIdExtension& b) { return a.text() == b.text(); }

  private:
    FskIdExtension() = default;

    std::array<char, FSKID_MAX_EXTENSION_BYTES> m_bytes{};
    std::uint8_t m_length = 0;
};

}  // namespace tessaron::fskid
