/*
 * Runs a tune transmission on the calling thread. An oscillator fills one chunk at a time, a
 * ChunkFeeder pushes it, and the loop ends when the stop flag or the stream's closed flag is seen.
 */
#include "worker/transmit/tone_worker.hpp"

#include "base/invariant.hpp"
#include "dsp/oscillator.hpp"
#include "worker/transmit/chunk_feeder.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace tessaron::app {

void send_tone(ToneJob job) {
    base::check_invariant(job.status && job.stop && job.gain,
                          "a tone job lacks its status, stop flag or gain");
    TransmitStatusSlot& status = *job.status;
    const std::uint32_t rate = job.writer.sample_rate();
    auto oscillator = dsp::Oscillator::create(rate, job.frequency_hz);
    if (!oscillator) {
        record_tone_failure(status, oscillator.error());
        return;
    }

    // Capped at the free slots, because a full ring that nobody drains yet could not reach a
    // larger threshold.
    const std::uint64_t threshold =
        std::min(quarter_second_samples(rate), static_cast<std::uint64_t>(job.writer.free_slots()));
    ChunkFeeder feeder(job.writer, status, threshold);
    audio::PlaybackState& state = job.writer.state();
    while (!job.stop->load(std::memory_order_relaxed)) {
        if (state.closed.load(std::memory_order_relaxed)) {
            break;
        }
        if (feeder.chunk_pushed()) {
            // Read once per chunk, so a gain change is heard from the next 1,024 samples on.
            const float gain = read_gain(*job.gain);
            oscillator->next_samples(feeder.buffer());
            feeder.start_chunk(SAMPLES_PER_CHUNK, gain);
        }
        const bool open = !state.closed.load(std::memory_order_relaxed) &&
                          !state.writer_closed.load(std::memory_order_relaxed);
        // Sleeping keeps a full ring from turning this into a busy loop.
        if (!open || feeder.push_pending() == 0) {
            std::this_thread::sleep_for(RING_FULL_PAUSE);
        }
    }
    // A refused oscillator has returned earlier, so Failed is not overwritten here.
    set_transmit_phase(status, TransmitPhase::Stopped);
}

}  // namespace tessaron::app
