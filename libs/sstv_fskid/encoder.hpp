// The FSK ID frame: six-bit symbols with start, end and check symbols, built from a call sign and
// an optional extension, and the two-tone keying in which a frame goes on air.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sstv_fskid/id.hpp"

namespace tessaron::fskid {

inline constexpr std::size_t FSKID_MAX_SYMBOLS = 30;
inline constexpr std::uint32_t FSKID_MARK_HZ = 1900;   // a 1 bit, and the start element
inline constexpr std::uint32_t FSKID_SPACE_HZ = 2100;  // a 0 bit, and the lead and the trail

// One tone of a frame on air.
struct FskTone {
    std::uint32_t frequency_hz = 0;
    std::uint64_t duration_ps = 0;

    friend bool operator==(const FskTone&, const FskTone&) = default;
};

struct FskIdFrame {
    std::array<std::uint8_t, FSKID_MAX_SYMBOLS> symbols{};  // six-bit symbols in the low bits
    std::uint16_t position = 0;                             // the next tone to send
    std::uint8_t count = 0;                                 // symbols used

    // Tones on air: a 100 ms lead, a 22 ms start element, six 22 ms bits per symbol (least
    // significant first), a 100 ms trail.
    std::uint16_t tone_count() const { return static_cast<std::uint16_t>(6 * count + 3); }
    // Tone `step` of the frame; `step` below tone_count().
    FskTone tone_at(std::uint16_t step) const;
    // The tone at `position`, advancing it; none once every tone was sent.
    std::optional<FskTone> next_tone();
    // 100 + 22 + 132 × count + 100 ms, in picoseconds.
    std::uint64_t duration_ps() const;
};

// Start symbol 0x2A, the call sign, 0x01 and its check; then, with an extension, either the
// numeric form (0x02, value in two symbols, check) or the text form (text, 0x01, check).
FskIdFrame encode_fskid_frame(const FskIdValue& value, const std::optional<FskIdExtension>& extension);

}  // namespace tessaron::fskid
