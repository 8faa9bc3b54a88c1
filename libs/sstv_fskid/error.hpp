// Why a text is not a valid FSK ID call sign. The application shows the display text when the
// station call sign is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaron::fskid {

struct FskIdError {
    enum class Kind : std::uint8_t {
        Empty,
        TooLong,
        InvalidByte,
    };

    Kind kind = Kind::Empty;
    // InvalidByte only: the refused byte and its offset in the trimmed text.
    std::uint8_t byte = 0;
    std::size_t offset = 0;

    static FskIdError empty() { return {Kind::Empty, 0, 0}; }
    static FskIdError too_long() { return {Kind::TooLong, 0, 0}; }
    static FskIdError invalid_byte(std::uint8_t byte, std::size_t offset) {
        return {Kind::InvalidByte, byte, offset};
    }

    friend bool operator==(const FskIdError&, const FskIdError&) = default;
};

// "FSKID must not be empty", "FSKID must not exceed 16 bytes" or
// "invalid FSKID byte 0x{} at offset {}" (two lower-case hex digits, decimal offset).
std::string to_string(const FskIdError& error);

}  // namespace tessaron::fskid
