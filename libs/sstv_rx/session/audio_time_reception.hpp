// Reception of recorded audio on the calling thread, for the WAV tools and the session tests: the
// samples enter a capture ring one block at a time, the session's clock runs on audio time, and an
// observer sees every snapshot and may change the controls between blocks.
#pragma once

#include "audio/capture.hpp"
#include "sstv_rx/session/receive_controls.hpp"
#include "sstv_rx/session/receive_loop.hpp"
#include "sstv_rx/session/receive_session.hpp"
#include "sstv_rx/session/receive_snapshot.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace tessaron::rx {

// What the observer may act on between two blocks.
struct AudioTimeControls {
    ReceiveControls& receive;
    audio::CaptureState& capture;  // raising `overrun` makes the next block report lost samples
    std::chrono::nanoseconds now;  // audio time fed so far
};

// Called with the snapshot published after each block (none when nothing was published), before
// the next block goes in.
using SnapshotObserver = std::function<void(std::optional<ReceiveSnapshot>, AudioTimeControls&)>;

struct AudioTimeSettings {
    std::uint32_t rate = 48'000;
    std::size_t block_samples = audio::CAPTURE_BLOCK_SAMPLES;  // 1 … 4,096 per capture block
    ReceiveSettings receive;
    ReceiveLog log;  // told of every picture thrown away
    // Omitted where no observer shows the picture under way: copying it costs more than the rest.
    LiveRasters live_rasters = LiveRasters::Copied;
    // Silence after the samples, for the waits (stall, refinement tail, FSK ID) to run out: the
    // first second of it always, the rest only while the session awaits audio
    // (ReceiveLoop::awaits_audio); reception then stops, which hands a finished picture out at
    // once. Running the whole of it through the front end cost a sixth of a recording's decoding.
    std::size_t tail_samples = 0;
};

// Fills as much of the span as the recording still holds and says how many samples it wrote; none
// means the recording ended. Read as the blocks are fed, a long file never sits whole in
// memory.
using SampleSource = std::function<std::size_t(std::span<float>)>;

// The samples of a recording held in memory, from the first on.
[[nodiscard]] SampleSource samples_source(std::span<const float> samples);

// Runs the receive session over the source's samples and the tail of silence, and returns when
// every sample went through or the tail was no longer needed.
void receive_on_audio_time(const SampleSource& source, const AudioTimeSettings& settings,
                           const SnapshotObserver& observer);
void receive_on_audio_time(std::span<const float> samples, const AudioTimeSettings& settings,
                           const SnapshotObserver& observer);

}  // namespace tessaron::rx
