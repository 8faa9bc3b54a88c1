#include "sstv_rx/front_end/vis/vis_detector.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "base/saturating.hpp"

namespace tessaron::rx {
namespace {

constexpr double START_RATIO = 0.55;
constexpr double MIN_SLOT_QUALITY = 0.55;
constexpr std::uint64_t STOP_BIT = 9;
constexpr std::size_t DATA_BITS = 8;
// Slots 1 … 8, one bit each, as the failed slots are kept.
constexpr std::uint32_t DATA_SLOTS = 0x1FE;
// A failed slot counts as faded, and so as an erasure, when its strongest tone stays below this
// share of the header's typical tone: through a fade notch every tone sinks to the noise, while a
// slot held by a wrong tone (leader, picture) keeps its strength.
constexpr double FADED_SHARE = 0.5;

std::uint64_t samples_of(double seconds, double rate) {
    return base::saturating_truncate<std::uint64_t>(seconds * rate);
}

// Slot sums in the order of the tones they integrate.
constexpr std::size_t ONE = 0;   // 1,080 Hz: VIS 1
constexpr std::size_t SYNC = 1;  // 1,200 Hz: start and stop bit
constexpr std::size_t ZERO = 2;  // 1,320 Hz: VIS 0
constexpr std::size_t LEADER = 3;

bool is_framing(std::uint64_t slot) {
    return slot == 0 || slot == STOP_BIT;
}

// The sum of the tone a slot should hold.
double slot_target(const std::array<double, 4>& sums, std::uint64_t slot) {
    return is_framing(slot) ? sums[SYNC] : std::max(sums[ONE], sums[ZERO]);
}

double slot_quality(const std::array<double, 4>& sums, std::uint64_t slot) {
    const double target = slot_target(sums, slot);
    const double rival = is_framing(slot) ? std::max({sums[ONE], sums[ZERO], sums[LEADER]})
                                          : std::max(std::min(sums[ONE], sums[ZERO]), sums[LEADER]);
    return target / std::max(target + rival, std::numeric_limits<double>::min());
}

}  // namespace

std::optional<sstv::SstvMode> mode_for_vis_byte(std::uint8_t byte) {
    for (std::size_t index = 0; index < sstv::MODE_COUNT; ++index) {
        const sstv::SstvMode mode = *sstv::mode_from_index(index);
        if (sstv::VIS_MODES.contains(mode) && sstv::mode_spec(mode).vis_byte == byte) {
            return mode;
        }
    }
    return std::nullopt;
}

VisDetector::VisDetector(double rate)
    : m_rate(rate),
      m_slot_length(base::saturating_round<std::uint64_t>(0.03 * rate)),
      m_sum_from(m_slot_length / 4),
      m_sum_to(3 * m_slot_length / 4),
      m_leader_limit(samples_of(0.3, rate)),
      m_start_length(samples_of(0.015, rate)),
      m_max_gap(0.002 * rate),
      m_strict_leader(0.1 * rate) {}

std::optional<sstv::SstvMode> VisDetector::step(const Envelopes& envelopes, double ratio) {
    track_leader(envelopes);
    if (m_in_header) {
        return read_slot(envelopes);
    }
    // Outside a start bit a weak sync strength leaves the search as it is (a start bit is longer
    // than one sample): most samples go no further than here.
    if (m_start_samples > 0 || ratio >= START_RATIO) {
        search_start_bit(ratio);
    }
    return std::nullopt;
}

void VisDetector::set_strict(bool strict) {
    if (strict == m_strict) {
        return;
    }
    m_strict = strict;
    m_in_header = false;
    m_start_samples = 0;
    m_gap_samples = 0;
    m_leader = 0;
}

void VisDetector::track_leader(const Envelopes& envelopes) {
    const double leader = envelopes[Envelopes::MARK];
    const bool strongest = leader > envelopes[Envelopes::SPACE] && leader > envelopes[Envelopes::VIS_ZERO] &&
                           leader > envelopes[Envelopes::VIS_ONE] && leader > envelopes[Envelopes::SYNC];
    if (strongest) {
        m_leader = std::min(m_leader + 1, m_leader_limit);
    } else if (m_leader > 0) {
        --m_leader;
    }
}

std::optional<sstv::SstvMode> VisDetector::read_slot(const Envelopes& envelopes) {
    if (m_slot_samples >= m_sum_from && m_slot_samples < m_sum_to) {
        std::array<double, 4>& sums = m_sums[m_bit];
        sums[ONE] += envelopes[Envelopes::VIS_ONE];
        sums[SYNC] += envelopes[Envelopes::SYNC];
        sums[ZERO] += envelopes[Envelopes::VIS_ZERO];
        sums[LEADER] += envelopes[Envelopes::MARK];
    }
    ++m_slot_samples;
    // The detectors' smoothing makes every slot end some 9 ms after its tone: the stop bit is
    // judged as soon as its sums are complete, which puts the header's end, and so the start of
    // the picture, within a few samples of where the demodulated frequency shows it.
    const std::uint64_t slot_end = m_bit == STOP_BIT ? m_sum_to : m_slot_length;
    if (m_slot_samples < slot_end) {
        return std::nullopt;
    }
    if (slot_quality(m_sums[m_bit], m_bit) < MIN_SLOT_QUALITY) {
        // Either 1,200 Hz framing bit may fail, and one data bit, which parity restores.
        if (!is_framing(m_bit) && (m_failed & DATA_SLOTS) != 0) {
            abandon_header();
            return std::nullopt;
        }
        m_failed |= 1U << m_bit;
    }
    if (m_bit < STOP_BIT) {
        ++m_bit;
        m_slot_samples = 0;
        return std::nullopt;
    }
    if (!failures_faded()) {
        abandon_header();
        return std::nullopt;
    }
    m_in_header = false;
    m_leader = 0;
    return mode_for_vis_byte(assemble_byte());
}

// Every failed slot against the median of the passed slots' tones.
bool VisDetector::failures_faded() const {
    if (m_failed == 0) {
        return true;
    }
    std::array<double, SLOT_COUNT> targets{};
    std::size_t passed = 0;
    for (std::uint64_t slot = 0; slot < SLOT_COUNT; ++slot) {
        if ((m_failed & (1U << slot)) == 0) {
            targets[passed++] = slot_target(m_sums[slot], slot);
        }
    }
    const auto end = targets.begin() + static_cast<std::ptrdiff_t>(passed);
    const auto middle = targets.begin() + static_cast<std::ptrdiff_t>(passed / 2);
    std::nth_element(targets.begin(), middle, end);
    const double faded_below = FADED_SHARE * *middle;
    for (std::uint64_t slot = 0; slot < SLOT_COUNT; ++slot) {
        if ((m_failed & (1U << slot)) != 0 && *std::ranges::max_element(m_sums[slot]) >= faded_below) {
            return false;
        }
    }
    return true;
}

// Bit i − 1 is 1 where slot i's 1,080 Hz sum beats its 1,320 Hz sum; an erased data bit is the
// one that gives the byte its even parity.
std::uint8_t VisDetector::assemble_byte() const {
    const std::uint32_t erased = m_failed & DATA_SLOTS;
    unsigned byte = 0;
    for (std::uint64_t slot = 1; slot <= DATA_BITS; ++slot) {
        if ((erased & (1U << slot)) == 0 && m_sums[slot][ONE] > m_sums[slot][ZERO]) {
            byte |= 1U << (slot - 1);
        }
    }
    if (erased != 0 && std::popcount(byte) % 2 != 0) {
        byte |= erased >> 1;
    }
    return static_cast<std::uint8_t>(byte);
}

void VisDetector::search_start_bit(double ratio) {
    if (ratio >= START_RATIO) {
        ++m_start_samples;
        m_gap_samples = 0;
    } else if (m_start_samples > 0) {
        ++m_gap_samples;
        if (static_cast<double>(m_gap_samples) > m_max_gap) {
            m_start_samples = 0;
            m_gap_samples = 0;
        } else {
            // A dip of up to 2 ms still belongs to the start bit.
            ++m_start_samples;
        }
    }
    if (m_start_samples != m_start_length) {
        return;
    }
    if (m_strict && static_cast<double>(m_leader) < m_strict_leader) {
        return;
    }
    // Detected in the middle of the start bit: slot 0 ends with the bit, 15 ms on.
    m_sums = {};
    m_failed = 0;
    m_in_header = true;
    m_slot_samples = m_start_samples;
    m_bit = 0;
    m_start_samples = 0;
    m_gap_samples = 0;
}

void VisDetector::abandon_header() {
    m_in_header = false;
    m_start_samples = 0;
    m_gap_samples = 0;
}

}  // namespace tessaron::rx
