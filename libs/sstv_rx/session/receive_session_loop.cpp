/*
 * Pulls blocks from the capture ring, hands them to a ReceiveLoop and puts each snapshot it
 * returns into the slot. The loop object stays local to the thread; other threads reach it through
 * the atomics in `controls`, the stop flags and the ring. Each pass checks hold first, then reset,
 * then audio, so a reset requested during a hold stays set until the hold ends.
 */
#include "sstv_rx/session/receive_session_loop.hpp"

#include "sstv_rx/session/receive_loop.hpp"

#include <array>
#include <memory>
#include <span>

namespace tessaron::rx {
namespace {

// Relaxed order is enough for a bare count: no other data is read on the strength of it.
std::uint64_t lost_total(const audio::CaptureReader& reader) {
    return reader.state->overrun.load(std::memory_order_relaxed);
}

}  // namespace

void receive_session_loop(audio::CaptureReader& reader, std::uint32_t rate, ReceiveStatusSlot& slot,
                          const std::atomic<bool>& stop, ReceiveControls& controls, ReceiveClock& clock,
                          const ReceiveLog& log, LiveRasters live_rasters,
                          const std::atomic<bool>* only_silence_left) {
    auto loop = ReceiveLoop::create(rate, controls.settings(), clock.now(), log, live_rasters);
    if (!loop) {
        if (log) {
            log(failure_log_line(loop.error()));
        }
        ReceiveSnapshot snapshot = empty_receive_snapshot();
        snapshot.error = std::move(loop.error());
        publish_snapshot(slot, std::move(snapshot));
        return;
    }
    if (stop.load()) {
        return;
    }
    // Allocated once; 16 KiB is too much for some thread stacks.
    auto buffer = std::make_unique<std::array<float, audio::CAPTURE_BLOCK_SAMPLES>>();
    bool was_held = false;
    while (!stop.load()) {
        if (controls.hold.load(std::memory_order_relaxed)) {
            const audio::CaptureBlock discarded = audio::read_capture_block(reader, *buffer);
            if (!was_held) {
                // Only the first held pass resets; later ones just drain the ring, so no stale
                // audio is left when the hold ends.
                publish_snapshot(slot, loop->reset(lost_total(reader), clock.now()));
            } else if (discarded.count == 0) {
                clock.pause();
            }
            was_held = true;
            continue;
        }
        was_held = false;
        // The exchange clears the request as it reads it, so several requests before this pass
        // cause one reset.
        if (controls.reset.exchange(false)) {
            publish_snapshot(slot, loop->reset(lost_total(reader), clock.now()));
        }
        const audio::CaptureBlock block = audio::read_capture_block(reader, *buffer);
        // An empty read may still report a loss, which the session must hear of all the same.
        if (block.count == 0 && block.lost == 0) {
            clock.pause();
            continue;
        }
        const std::span<const float> samples(buffer->data(), block.count);
        publish_snapshot(slot, loop->process_block(samples, block.lost, lost_total(reader),
                                                   controls.settings(), clock.now()));
        // Tested after the block is processed, because that block may itself have finished the
        // picture or ended the FSK ID frame.
        if (only_silence_left != nullptr && only_silence_left->load() && !loop->awaits_audio()) {
            break;
        }
    }
    // A finished picture still waiting for its call sign or refinement is not lost with the thread.
    if (auto last = loop->stop(lost_total(reader))) {
        publish_snapshot(slot, std::move(*last));
    }
}

}  // namespace tessaron::rx
