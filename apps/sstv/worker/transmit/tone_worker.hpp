// The tune worker: a steady tone into the playback ring on the thread "tessaron-sstv-tune" until
// it is told to stop or the stream closes, reporting through the shared TransmitStatus.
#pragma once

#include "audio/playback.hpp"
#include "base/atomic_float.hpp"
#include "worker/transmit/transmit_status.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tessaron::app {

inline constexpr std::string_view TONE_THREAD_NAME = "tessaron-sstv-tune";
inline constexpr std::uint32_t TUNE_FREQUENCY_HZ = 1750;

// Everything the tune worker needs; it owns all of it.
struct ToneJob {
    audio::PlaybackWriter writer;  // carries the output rate
    std::shared_ptr<base::AtomicFloat> gain;
    std::uint32_t frequency_hz = TUNE_FREQUENCY_HZ;
    std::shared_ptr<TransmitStatusSlot> status;
    std::shared_ptr<std::atomic<bool>> stop;
};

// Writes the tone until stopped: Sounding once the threshold is buffered, Stopped at the end,
// Failed when the oscillator refuses the rate or the frequency. The worker's thread.
void send_tone(ToneJob job);

}  // namespace tessaron::app
