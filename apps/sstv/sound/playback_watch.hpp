// Watches a playing output stream for a sound server that stopped taking samples: a stream that
// plays nothing new for PLAYBACK_STALL_LIMIT, or a picture still playing PLAYBACK_OVERRUN_LIMIT
// after its length, would otherwise keep the transmitter keyed for as long as the server hangs.
// UI thread.
#pragma once

#include "values/app_error.hpp"

#include <chrono>
#include <cstdint>
#include <optional>

namespace tessaron::app {

inline constexpr std::chrono::seconds PLAYBACK_STALL_LIMIT{3};
inline constexpr std::chrono::seconds PLAYBACK_OVERRUN_LIMIT{5};

class PlaybackWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // Playback started at `now`, with `played` frames taken from the ring so far.
    PlaybackWatch(Clock::time_point now, std::uint64_t played);

    // The failure once the stream has stalled or overrun; nothing while it plays on. `played` is
    // the stream's count of frames taken; `total_samples` the whole transmission's length at
    // `sample_rate` Hz, 0 for a tone, which ends at its own deadline.
    std::optional<AppError> check(Clock::time_point now, std::uint64_t played, std::uint64_t total_samples,
                                  std::uint32_t sample_rate);

  private:
    Clock::time_point m_started;
    Clock::time_point m_last_progress;
    std::uint64_t m_played;
};

}  // namespace tessaron::app
