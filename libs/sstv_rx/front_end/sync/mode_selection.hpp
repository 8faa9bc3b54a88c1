// Which modes reception may start without a VIS header: none (VIS only), every decodable mode
// (automatic), or one fixed mode. Shared with the application as one byte: 0 … 42 name a fixed
// mode, 43 is VIS only, 44 automatic.
#pragma once

#include <cstdint>
#include <optional>

#include "sstv/image/mode.hpp"

namespace tessaron::rx {

class ModeSelection {
  public:
    static constexpr std::uint8_t VIS_ONLY_BYTE = 43;
    static constexpr std::uint8_t AUTOMATIC_BYTE = 44;

    static constexpr ModeSelection vis_only() { return ModeSelection(VIS_ONLY_BYTE); }
    static constexpr ModeSelection automatic() { return ModeSelection(AUTOMATIC_BYTE); }
    static constexpr ModeSelection fixed(sstv::SstvMode mode) {
        return ModeSelection(static_cast<std::uint8_t>(mode));
    }
    // None for a byte above 44.
    static constexpr std::optional<ModeSelection> from_byte(std::uint8_t value) {
        if (value > AUTOMATIC_BYTE) {
            return std::nullopt;
        }
        return ModeSelection(value);
    }

    constexpr std::uint8_t byte() const { return m_value; }
    constexpr bool is_vis_only() const { return m_value == VIS_ONLY_BYTE; }
    constexpr bool is_automatic() const { return m_value == AUTOMATIC_BYTE; }
    constexpr std::optional<sstv::SstvMode> fixed_mode() const { return sstv::mode_from_index(m_value); }

    // Whether the sync-interval guess may name `mode`: any mode under automatic, only the fixed
    // one under a fixed selection, none under VIS only.
    constexpr bool allows_guess(sstv::SstvMode mode) const {
        return is_automatic() || m_value == static_cast<std::uint8_t>(mode);
    }

    friend constexpr bool operator==(ModeSelection, ModeSelection) = default;

  private:
    constexpr explicit ModeSelection(std::uint8_t value) : m_value(value) {}

    std::uint8_t m_value;
};

}  // namespace tessaron::rx
