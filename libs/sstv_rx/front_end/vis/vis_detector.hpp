// Finds the VIS header that names a picture's mode: the 1,900 Hz leader is measured, a 1,200 Hz
// start bit of 15 ms opens a header, and each of the ten 30 ms slots is integrated over its middle
// half and checked before the byte is looked up in the catalogue. A slot lost in a fade (the start
// or stop bit, and one data bit) is an erasure: parity fills the data bit, and the catalogue still
// has to know the byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sstv/image/mode.hpp"
#include "sstv_rx/front_end/demodulator/tone_detector.hpp"

namespace tessaron::rx {

// The first mode of VIS_MODES, in catalogue order, whose vis_byte is `byte`.
std::optional<sstv::SstvMode> mode_for_vis_byte(std::uint8_t byte);

class VisDetector {
  public:
    static constexpr std::size_t SLOT_COUNT = 10;

    explicit VisDetector(double rate);

    // One sample's envelopes and sync strength; the mode once a whole header in the catalogue has
    // been read. Allocates nothing.
    std::optional<sstv::SstvMode> step(const Envelopes& envelopes, double ratio);

    // Strict: a start bit only opens a header after at least 100 ms of leader. A change abandons
    // any header in progress and forgets the leader.
    void set_strict(bool strict);
    bool strict() const { return m_strict; }

    std::uint64_t leader() const { return m_leader; }
    bool in_header() const { return m_in_header; }

  private:
    void track_leader(const Envelopes& envelopes);
    std::optional<sstv::SstvMode> read_slot(const Envelopes& envelopes);
    bool failures_faded() const;
    std::uint8_t assemble_byte() const;
    void search_start_bit(double ratio);
    void abandon_header();

    bool m_in_header = false;
    std::uint64_t m_slot_samples = 0;
    std::uint64_t m_bit = 0;
    double m_rate;
    std::uint64_t m_start_samples = 0;
    std::uint64_t m_gap_samples = 0;
    std::uint64_t m_leader = 0;
    std::array<std::array<double, 4>, SLOT_COUNT> m_sums{};
    // The slots that failed their check, one bit each (slot i as bit i); at most one data slot.
    std::uint32_t m_failed = 0;
    bool m_strict = false;

    // Derived from the rate once.
    std::uint64_t m_slot_length;
    std::uint64_t m_sum_from;
    std::uint64_t m_sum_to;
    std::uint64_t m_leader_limit;
    std::uint64_t m_start_length;
    double m_max_gap;
    double m_strict_leader;
};

}  // namespace tessaron::rx
