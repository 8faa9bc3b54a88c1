// Recognises a picture that began without a usable VIS header from the spacing of its sync
// pulses: the last eight intervals between pulse starts are matched against one, two or three
// group periods of every mode the selection allows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "sstv/image/mode.hpp"
#include "sstv_rx/front_end/sync/mode_selection.hpp"

namespace tessaron::rx {

// The mode whose period multiple (k = 1, 2, 3) matches at least six of `intervals` (in samples)
// within 0.6 %: most matches first, then the smaller k, then the shorter period. None when no
// mode of RASTER_MODES that the selection allows has six matches.
std::optional<sstv::SstvMode> guess_mode(std::span<const std::uint64_t> intervals, double rate,
                                         ModeSelection selection);

class SyncIntervalGuess {
  public:
    static constexpr std::size_t INTERVAL_COUNT = 8;
    static constexpr std::size_t INTERVALS_FOR_GUESS = 6;

    explicit SyncIntervalGuess(double rate);

    // One sample's sync strength. A pulse counts once it has held ratio ≥ 0.5 for 2 ms; each
    // counted pulse adds the distance from the previous one (from 50 ms up) and, with six stored,
    // runs the guess.
    std::optional<sstv::SstvMode> step(double ratio);

    // A different selection forgets the stored intervals and the previous pulse.
    void set_selection(ModeSelection selection);
    ModeSelection selection() const { return m_selection; }

  private:
    std::array<std::uint64_t, INTERVAL_COUNT> m_intervals{};
    std::uint64_t m_min_pulse;
    std::uint64_t m_min_interval;
    std::uint64_t m_run = 0;
    std::uint64_t m_since_pulse = 0;
    std::size_t m_count = 0;
    std::size_t m_next = 0;
    ModeSelection m_selection = ModeSelection::vis_only();
    bool m_counted = false;
    bool m_first_seen = false;
    double m_rate;
};

}  // namespace tessaron::rx
