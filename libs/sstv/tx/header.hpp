// The on-air opening of every transmission: the calibration preamble and the one-byte VIS header
// that names the mode. The VIS detector expects exactly this layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sstv/image/raster.hpp"

namespace tessaron::sstv {

inline constexpr std::uint64_t PS_PER_MS = 1'000'000'000;

struct PreambleTone {
    std::uint32_t frequency_hz;
    std::uint64_t duration_ms;
};

inline constexpr std::array<PreambleTone, 8> PREAMBLE_TONES{{
    {1900, 100},
    {1500, 100},
    {1900, 100},
    {1500, 100},
    {2300, 100},
    {1500, 100},
    {2300, 100},
    {1500, 100},
}};

inline constexpr std::uint64_t PREAMBLE_PS = 800 * PS_PER_MS;

// Leader, break, leader, start bit, eight data bits (least significant first), stop bit.
inline constexpr std::size_t VIS_HEADER_STEPS = 13;
inline constexpr std::uint64_t VIS_HEADER_PS = 910 * PS_PER_MS;

struct HeaderTone {
    std::uint32_t frequency_hz;
    std::uint64_t duration_ps;
    SegmentRole role;

    friend bool operator==(const HeaderTone&, const HeaderTone&) = default;
};

// Step `step` (0 to 12) of the VIS header that sends `vis_byte`: a 1 bit is 1,100 Hz, a 0 bit 1,300 Hz.
HeaderTone vis_header_tone(std::uint8_t vis_byte, std::size_t step);

}  // namespace tessaron::sstv
