/*
 * Maps a step number to its VIS header tone without keeping state, so a caller walks the steps in
 * order.
 */
#include "sstv/tx/header.hpp"

namespace tessaron::sstv {

HeaderTone vis_header_tone(std::uint8_t vis_byte, std::size_t step) {
    constexpr std::uint64_t bit_ps = 30 * PS_PER_MS;
    switch (step) {
        case 0:
        case 2:
            return {1900, 300 * PS_PER_MS, SegmentRole::VisLeader};
        case 1:
            return {1200, 10 * PS_PER_MS, SegmentRole::VisLeader};
        case 3:
        case 12:
            return {1200, bit_ps, SegmentRole::VisBit};
        default: {
            // Steps 4 to 11 land here, which keeps the shift within bits 0 to 7.
            const bool one = ((unsigned{vis_byte} >> (step - 4)) & 1U) != 0;
            return {one ? 1100U : 1300U, bit_ps, SegmentRole::VisBit};
        }
    }
}

}  // namespace tessaron::sstv
