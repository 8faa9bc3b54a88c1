/*
 * Turns per-sample sync strength into a mode guess in two stages. The step method times runs of
 * strong samples and keeps the distances between their starts in a ring. Once enough are stored,
 * guess_mode counts, whatever their order, how many fit a multiple of each permitted mode's line
 * period. Nothing is latched: a further stored distance runs the matching again and may return the
 * same mode.
 */
#include "sstv_rx/front_end/sync/mode_guess.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturating.hpp"

namespace tessaron::rx {
namespace {

constexpr double PULSE_RATIO = 0.5;
constexpr double MATCH_TOLERANCE = 0.006;
constexpr std::uint64_t MAX_MULTIPLE = 3;

struct Candidate {
    sstv::SstvMode mode;
    std::size_t matches;
    std::uint64_t multiple;
    std::uint64_t period_ps;
};

bool better(const Candidate& challenger, const Candidate& best) {
    if (challenger.matches != best.matches) {
        return challenger.matches > best.matches;
    }
    if (challenger.multiple != best.multiple) {
        return challenger.multiple < best.multiple;
    }
    return challenger.period_ps < best.period_ps;
}

}  // namespace

std::optional<sstv::SstvMode> guess_mode(std::span<const std::uint64_t> intervals, double rate,
                                         ModeSelection selection) {
    std::optional<Candidate> best;
    for (std::size_t index = 0; index < sstv::MODE_COUNT; ++index) {
        const sstv::SstvMode mode = *sstv::mode_from_index(index);
        if (!sstv::RASTER_MODES.contains(mode) || !selection.allows_guess(mode)) {
            continue;
        }
        const std::uint64_t period_ps = sstv::mode_spec(mode).line_period_ps;
        // Picoseconds to samples: 277.692 ms at 48 kHz gives 13,329.216, left fractional so that
        // no rounding error is multiplied by k.
        const double period = static_cast<double>(period_ps) * rate / 1e12;
        for (std::uint64_t k = 1; k <= MAX_MULTIPLE; ++k) {
            const double expected = static_cast<double>(k) * period;
            const double tolerance = MATCH_TOLERANCE * expected;
            std::size_t matches = 0;
            for (const std::uint64_t interval : intervals) {
                if (std::fabs(static_cast<double>(interval) - expected) <= tolerance) {
                    ++matches;
                }
            }
            const Candidate candidate{mode, matches, k, period_ps};
            // The comparison is strict, so on a complete tie the mode with the lower index stays.
            if (matches >= SyncIntervalGuess::INTERVALS_FOR_GUESS && (!best || better(candidate, *best))) {
                best = candidate;
            }
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return best->mode;
}

SyncIntervalGuess::SyncIntervalGuess(double rate)
    : m_min_pulse(base::saturating_truncate<std::uint64_t>(0.002 * rate)),
      m_min_interval(base::saturating_truncate<std::uint64_t>(0.05 * rate)),
      m_rate(rate) {}

std::optional<sstv::SstvMode> SyncIntervalGuess::step(double ratio) {
    // Stops at the maximum, since a wrap after a very long silence could pass for a plausible
    // interval.
    if (m_since_pulse < std::numeric_limits<std::uint64_t>::max()) {
        ++m_since_pulse;
    }
    if (ratio < PULSE_RATIO) {
        m_run = 0;
        m_counted = false;
        return std::nullopt;
    }
    ++m_run;
    if (m_counted || m_run < m_min_pulse) {
        return std::nullopt;
    }
    // The distance between the starts of this pulse and the previous counted one.
    const std::uint64_t interval = m_since_pulse > m_run ? m_since_pulse - m_run : 0;
    // The pulse began m_run samples ago, so the count restarts from there, not from 0. With pulses
    // 13,329 samples apart, each counted at its 96th sample, the next is reached at 13,425, and
    // 13,425 − 96 gives 13,329.
    m_since_pulse = m_run;
    m_counted = true;
    if (!m_first_seen) {
        m_first_seen = true;
        return std::nullopt;
    }
    if (interval < m_min_interval) {
        return std::nullopt;
    }
    m_intervals[m_next] = interval;
    m_next = (m_next + 1) % INTERVAL_COUNT;
    m_count = std::min(m_count + 1, INTERVAL_COUNT);
    if (m_count < INTERVALS_FOR_GUESS) {
        return std::nullopt;
    }
    // The ring fills from slot 0, so its first m_count slots are the valid ones even before it
    // wraps.
    return guess_mode(std::span(m_intervals).first(m_count), m_rate, m_selection);
}

void SyncIntervalGuess::set_selection(ModeSelection selection) {
    if (selection == m_selection) {
        return;
    }
    m_selection = selection;
    // The old distances stay in the array, hidden by the zero count. m_run and m_counted are kept,
    // so a pulse already counted is not counted again.
    m_count = 0;
    m_next = 0;
    m_first_seen = false;
}

}  // namespace tessaron::rx
