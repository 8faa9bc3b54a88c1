/*
 * Runs a reception on the capture ring until it is told to stop. Each pass reads a block, gives it
 * to a ReceiveLoop with the current options and publishes the snapshot that comes back. Hold and
 * reset are looked at before that block is read, so a reset applies ahead of it. The clock comes
 * from the caller, and receive_thread_main supplies the steady one.
 */
#include "worker/receive/receive_session_loop.hpp"

#include "worker/receive/receive_loop.hpp"

#include <array>
#include <memory>
#include <span>

namespace tessaron::app {
namespace {

// The options as the application left them; a mode byte out of range keeps `previous`.
BlockOptions read_options(const ReceiveOptions& options, rx::ModeSelection previous) {
    return {
        .mode = rx::ModeSelection::from_byte(options.mode.load()).value_or(previous),
        .slant = options.slant.load(std::memory_order_relaxed) != 0,
        .vis_restart = options.vis_restart.load(std::memory_order_relaxed) != 0,
        .vis_strict = options.vis_strict.load(std::memory_order_relaxed) != 0,
    };
}

std::uint64_t lost_total(const audio::CaptureReader& reader) {
    return reader.state->overrun.load(std::memory_order_relaxed);
}

}  // namespace

void receive_session_loop(audio::CaptureReader& reader, std::uint32_t rate, ReceiveStatusSlot& slot,
                          const std::atomic<bool>& stop, const std::atomic<bool>& hold,
                          ReceiveOptions& options, ReceiveClock& clock) {
    // With no earlier mode to keep, VIS headers only is the fallback for a first mode byte that is
    // out of range.
    BlockOptions current = read_options(options, rx::ModeSelection::vis_only());
    auto loop = ReceiveLoop::create(rate, current, clock.now());
    if (!loop) {
        // The function returns nothing, so this snapshot is how the failure gets out before the
        // thread ends.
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
        if (hold.load(std::memory_order_relaxed)) {
            // Reading goes on during a hold so that the ring is drained and the held audio is not
            // decoded afterwards.
            const audio::CaptureBlock discarded = audio::read_capture_block(reader, *buffer);
            // The loop is reset once, on the first held pass; later passes pause only when the
            // ring was empty.
            if (!was_held) {
                publish_snapshot(slot, loop->reset(lost_total(reader), clock.now()));
            } else if (discarded.count == 0) {
                clock.pause();
            }
            was_held = true;
            continue;
        }
        was_held = false;
        // The exchange clears the request as it takes it, so requests made before this point merge
        // into one reset. One made during a hold waits here until the hold ends.
        if (options.reset.exchange(false)) {
            publish_snapshot(slot, loop->reset(lost_total(reader), clock.now()));
        }
        const audio::CaptureBlock block = audio::read_capture_block(reader, *buffer);
        if (block.count == 0) {
            clock.pause();
            continue;
        }
        current = read_options(options, current.mode);
        const std::span<const float> samples(buffer->data(), block.count);
        publish_snapshot(slot,
                         loop->process_block(samples, block.lost, lost_total(reader), current, clock.now()));
    }
}

// The environment is taken by value and outlives the loop, which only borrows from it.
void receive_thread_main(ReceiveEnvironment environment) {
    SteadyReceiveClock clock;
    receive_session_loop(environment.reader, environment.sample_rate, *environment.slot, *environment.stop,
                         *environment.hold, *environment.options, clock);
}

}  // namespace tessaron::app
