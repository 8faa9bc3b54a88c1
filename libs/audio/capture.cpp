#include "audio/capture.hpp"

#include <utility>

namespace tessaron::audio {

CapturePath new_capture_path(std::uint16_t channels) {
    auto [ring_writer, ring_reader] = new_sample_ring();
    auto state = std::make_shared<CaptureState>();
    return {
        CaptureWriter{std::move(ring_writer), state, channels, {}},
        CaptureReader{std::move(ring_reader), state, 0, 0},
    };
}

std::optional<host::InputDataCallback> capture_callback(host::SampleFormat format, CaptureWriter writer) {
    return visit_sample_type(format, [&writer]<class T>(T) -> host::InputDataCallback {
        return [writer = std::move(writer)](const host::InputData& data) mutable {
            if (data.hole) {
                // Lost before the ring, counted as a full ring's refusal is: the positions after it
                // stay true and the receive session hears of the loss.
                if (writer.channels > 0) {
                    writer.state->overrun.fetch_add(data.samples / writer.channels);
                }
                return;
            }
            push_capture_samples(data.as<T>(), writer.channels, std::span(writer.scratch), writer.ring,
                                 writer.state->overrun);
        };
    });
}

CaptureBlock read_capture_block(CaptureReader& reader, std::span<float, CAPTURE_BLOCK_SAMPLES> buffer) {
    // Read the loss counter before emptying the ring: samples lost meanwhile are reported next time,
    // never before the samples that preceded them.
    const std::uint64_t overrun = reader.state->overrun.load(std::memory_order_relaxed);
    const std::uint64_t count = reader.ring.pop(buffer);
    const std::uint64_t lost = overrun >= reader.last_overrun ? overrun - reader.last_overrun : 0;
    reader.last_overrun = overrun;
    const std::uint64_t start_index = reader.next_index + lost;
    reader.next_index = start_index + count;
    return {start_index, count, lost};
}

}  // namespace tessaron::audio
