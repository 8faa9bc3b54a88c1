/*
 * Turns successive looks at a playing stream into a stall or overrun verdict, each check comparing
 * against the count and time that earlier checks stored, so one watch serves one playback and is
 * asked repeatedly.
 */
#include "sound/playback_watch.hpp"

#include "base/uint128.hpp"

#include <limits>

namespace tessaron::app {
namespace {

// How long `samples` last at `rate` Hz, rounded up; saturates rather than wraps.
std::chrono::nanoseconds sound_length(std::uint64_t samples, std::uint32_t rate) {
    constexpr base::Uint128 NANOSECONDS_PER_SECOND = 1'000'000'000;
    // Needs 128 bits, since a large 64-bit count times a billion would wrap. Adding rate - 1
    // rounds up: 1 sample at 48,000 Hz gives 20,834 ns. A zero rate would divide by zero, so check
    // tests it first.
    const base::Uint128 nanoseconds = (samples * NANOSECONDS_PER_SECOND + rate - 1) / rate;
    constexpr auto largest = static_cast<base::Uint128>(std::numeric_limits<std::int64_t>::max());
    return std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds < largest ? nanoseconds : largest));
}

}  // namespace

PlaybackWatch::PlaybackWatch(Clock::time_point now, std::uint64_t played)
    : m_started(now), m_last_progress(now), m_played(played) {}

std::optional<AppError> PlaybackWatch::check(Clock::time_point now, std::uint64_t played,
                                             std::uint64_t total_samples, std::uint32_t sample_rate) {
    if (played != m_played) {
        m_played = played;
        m_last_progress = now;
    } else if (now - m_last_progress >= PLAYBACK_STALL_LIMIT) {
        return AppError::playback_stalled();
    }
    // The limit comes off the elapsed time because adding it to a saturated length would overflow.
    if (total_samples > 0 && sample_rate > 0 &&
        now - m_started - PLAYBACK_OVERRUN_LIMIT > sound_length(total_samples, sample_rate)) {
        return AppError::playback_overdue();
    }
    return std::nullopt;
}

}  // namespace tessaron::app
