/*
 * Turns a transmit job into samples in the playback ring. The job is checked and budgeted first,
 * then a sequencer feeds a renderer, and a loop alternates between rendering a chunk and pushing
 * it until the signal ends or a stop is seen. The application follows all this through the status
 * slot.
 */
#include "worker/transmit/transmit_worker.hpp"

#include "base/invariant.hpp"
#include "sstv/tx/budget.hpp"
#include "sstv/tx/tone_renderer.hpp"
#include "sstv/tx/transmission.hpp"
#include "sstv_fskid/encoder.hpp"
#include "worker/transmit/chunk_feeder.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace tessaron::app {

namespace {

std::optional<fskid::FskIdFrame> fskid_frame(const std::optional<FskIdChoice>& choice) {
    if (!choice) {
        return std::nullopt;
    }
    return fskid::encode_fskid_frame(choice->call, choice->extension);
}

// Checks the mode and the frame, and builds the sequencer from a copy of the frame.
[[nodiscard]] std::expected<sstv::ToneSequencer, sstv::SstvError> prepare_sequencer(
    const TransmitJob& job, const std::optional<fskid::FskIdFrame>& fsk) {
    // The frame is shared and the sequencer takes a picture of its own, hence the copy.
    sstv::RgbPicture picture = *job.frame;
    // The mode must be in both tables before its spec is used for the size check; Robot36 then
    // expects 320 by 240.
    if (!sstv::RASTER_MODES.contains(job.mode) || !sstv::VIS_MODES.contains(job.mode)) {
        return std::unexpected(sstv::SstvError::unsupported_tx_mode(job.mode));
    }
    const sstv::ModeSpec& spec = sstv::mode_spec(job.mode);
    const sstv::ImageSize expected{spec.width, spec.height};
    if (picture.size() != expected) {
        return std::unexpected(sstv::SstvError::tx_image_size_mismatch(expected, picture.size()));
    }
    return sstv::ToneSequencer::create(std::move(picture), job.mode, fsk);
}

void store_budget(TransmitStatusSlot& status, const sstv::SampleBudget& budget, std::uint64_t lines) {
    (void)status.lock([&](TransmitStatus& s) {
        s.total_samples = budget.total_samples;
        s.leader_samples = budget.leader_samples;
        s.picture_samples = budget.picture_samples;
        s.lines = lines;
    });
}

bool stopped(const TransmitJob& job) {
    return job.stop->load(std::memory_order_relaxed) ||
           job.writer.state().closed.load(std::memory_order_relaxed);
}

}  // namespace

void transmit_picture(TransmitJob job) {
    // Checked before the first dereference; a failure here reaches the status through the
    // spawner's on_failure.
    base::check_invariant(job.status && job.stop && job.gain && job.frame,
                          "a transmit job lacks its status, stop flag, gain or frame");
    TransmitStatusSlot& status = *job.status;
    const std::uint32_t rate = job.writer.sample_rate();

    const std::optional<fskid::FskIdFrame> fsk = fskid_frame(job.fskid);
    auto sequencer = prepare_sequencer(job, fsk);
    if (!sequencer) {
        record_failure(status, AppError::sstv(sequencer.error()));
        return;
    }

    const sstv::SampleBudget budget = sstv::sample_budget(sstv::transmit_budget(job.mode, fsk), rate);
    store_budget(status, budget, sstv::mode_spec(job.mode).lines);

    auto renderer = sstv::ToneRenderer::create(std::move(*sequencer), rate);
    if (!renderer) {
        record_transmit_failure(status, renderer.error());
        return;
    }

    // The smallest value wins: 48 kHz gives 12,000 for the quarter second, but with 1,000 slots
    // free the threshold is 1,000. A larger one could not be reached while nobody drains the ring.
    const std::uint64_t threshold = std::min({static_cast<std::uint64_t>(job.writer.free_slots()),
                                              quarter_second_samples(rate), budget.total_samples});
    ChunkFeeder feeder(job.writer, status, threshold);
    while (!stopped(job)) {
        // A new chunk is rendered once the last one is wholly in the ring, so the gain is read
        // once per chunk.
        if (feeder.chunk_pushed()) {
            const auto count = renderer->fill(feeder.buffer());
            if (!count) {
                record_transmit_failure(status, count.error());
                return;
            }
            // Zero samples mean the signal has ended. The writer is closed before the phase
            // changes, so whoever reads Written under the lock also finds writer_closed set.
            if (*count == 0) {
                job.writer.state().writer_closed.store(true, std::memory_order_relaxed);
                set_transmit_phase(status, TransmitPhase::Written);
                return;
            }
            feeder.start_chunk(*count, read_gain(*job.gain));
        }
        // With a full ring or a closed stream there is nothing to push, and the pause keeps the
        // loop from spinning before it tests the stop conditions again.
        if (job.writer.state().closed.load(std::memory_order_relaxed) || feeder.push_pending() == 0) {
            std::this_thread::sleep_for(RING_FULL_PAUSE);
        }
    }
    set_transmit_phase(status, TransmitPhase::Stopped);
}

}  // namespace tessaron::app
