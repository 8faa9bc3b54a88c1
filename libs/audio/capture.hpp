// The capture path: the data callback that keeps channel 0 of every captured frame and pushes it
// into the capture ring, counting what does not fit, and the receive thread's reads of blocks
// whose running sample index counts the lost samples.
#pragma once

#include "audio/host/host.hpp"
#include "audio/sample_conversion.hpp"
#include "audio/sample_ring.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tessaron::audio {

inline constexpr std::size_t CAPTURE_CHUNK_SAMPLES = 1'024;
inline constexpr std::size_t CAPTURE_BLOCK_SAMPLES = 4'096;

// Shared by the capture callback and the reader.
struct CaptureState {
    // Samples captured but not stored because the ring was full; only grows.
    std::atomic<std::uint64_t> overrun{0};
};

// The capture data callback's context, owned by the stream's callback.
struct CaptureWriter {
    SampleRingWriter ring;
    std::shared_ptr<CaptureState> state;
    unsigned channels = 0;
    std::array<float, CAPTURE_CHUNK_SAMPLES> scratch{};
};

// The receive thread's end of the capture path.
struct CaptureReader {
    SampleRingReader ring;
    std::shared_ptr<CaptureState> state;
    std::uint64_t next_index = 0;    // index of the next sample taken, lost samples included
    std::uint64_t last_overrun = 0;  // overrun as seen by the previous read
};

struct CaptureBlock {
    std::uint64_t start_index = 0;  // index of the block's first sample, counting every lost one
    std::uint64_t count = 0;        // samples at the front of the caller's buffer, 0 to 4,096
    std::uint64_t lost = 0;         // samples lost since the previous read

    friend bool operator==(const CaptureBlock&, const CaptureBlock&) = default;
};

struct CapturePath {
    CaptureWriter writer;
    CaptureReader reader;
};

// A new capture ring with its counters, split into the callback's writer for a stream of
// `channels` channels and the receive thread's reader.
CapturePath new_capture_path(std::uint16_t channels);

// The capture data callback for interleaved frames of T: channel 0 of each whole frame goes into
// the ring in chunks of 1,024 through `scratch`; what a full ring refuses is added to `overrun`.
// Runs on the layer's thread; never blocks or allocates.
template <class T>
void push_capture_samples(std::span<const T> buffer, unsigned channels,
                          std::span<float, CAPTURE_CHUNK_SAMPLES> scratch, SampleRingWriter& ring,
                          std::atomic<std::uint64_t>& overrun) {
    if (channels == 0 || buffer.size() < channels) {
        return;
    }
    const std::size_t frames = buffer.size() / channels;
    for (std::size_t first = 0; first < frames; first += CAPTURE_CHUNK_SAMPLES) {
        const std::size_t count = std::min(CAPTURE_CHUNK_SAMPLES, frames - first);
        for (std::size_t k = 0; k < count; ++k) {
            scratch[k] = SampleTraits<T>::to_float(buffer[(first + k) * channels]);
        }
        const std::size_t stored = ring.push(scratch.first(count));
        if (stored < count) {
            overrun.fetch_add(count - stored);
        }
    }
}

// The data callback for a stream of `format`, or nothing for a format the program cannot convert.
std::optional<host::InputDataCallback> capture_callback(host::SampleFormat format, CaptureWriter writer);

// Takes up to 4,096 samples into the front of `buffer`. Never blocks; count 0 means nothing was
// waiting. Receive thread only.
CaptureBlock read_capture_block(CaptureReader& reader, std::span<float, CAPTURE_BLOCK_SAMPLES> buffer);

}  // namespace tessaron::audio
