// The playback path: the state shared by a tone or picture thread, the playback callback and the
// UI; the writer that fills the playback ring; the stream record the application holds; and the
// data callback that drains the ring into the device's buffers, counting what was played and
// what was missing.
#pragma once

#include "audio/device_lost.hpp"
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
#include <type_traits>

namespace tessaron::audio {

inline constexpr std::size_t PLAYBACK_CHUNK_FRAMES = 64;

// One per stream, all zero at first. Counters are added to atomically and read with relaxed
// loads; the flags are relaxed atomic booleans.
struct PlaybackState {
    std::atomic<std::uint64_t> written{0};   // samples pushed into the ring by the worker
    std::atomic<std::uint64_t> played{0};    // frames taken from the ring and sent to the device
    std::atomic<std::uint64_t> underrun{0};  // frames asked for while the ring was empty and open
    std::atomic<bool> active{false};         // until set, the callback plays silence only
    std::atomic<bool> writer_closed{false};  // the writer is gone; no more samples will come
    std::atomic<bool> closed{false};         // the stream is gone; workers stop writing
};

// The write side of a playback ring, owned by one tone or picture thread. Dropping it sets
// writer_closed, then releases the ring's write side.
class PlaybackWriter {
  public:
    PlaybackWriter(SampleRingWriter ring, std::shared_ptr<PlaybackState> state, std::uint32_t sample_rate);
    PlaybackWriter(PlaybackWriter&&) noexcept = default;
    PlaybackWriter& operator=(PlaybackWriter&& other) noexcept;
    ~PlaybackWriter();

    // As SampleRingWriter::push; the caller adds what was stored to `written`.
    std::size_t push(std::span<const float> samples) { return m_ring.push(samples); }
    std::size_t free_slots() const { return m_ring.free_slots(); }
    PlaybackState& state() const { return *m_state; }
    std::uint32_t sample_rate() const { return m_sample_rate; }  // Hz

  private:
    void close();

    // Declared before the ring so that the ring's write side is released first.
    std::shared_ptr<PlaybackState> m_state;
    SampleRingWriter m_ring;
    std::uint32_t m_sample_rate;
};

// The output stream the application holds, built but not started. Dropping it sets `closed`, then
// drops the device stream (its callbacks stop), then releases the state and the slot.
class PlaybackStream {
  public:
    PlaybackStream(std::unique_ptr<host::Stream> stream, std::shared_ptr<PlaybackState> state,
                   std::shared_ptr<DeviceLostSlot> device_lost, std::uint32_t sample_rate,
                   std::uint16_t channels);
    PlaybackStream(PlaybackStream&&) noexcept = default;
    PlaybackStream& operator=(PlaybackStream&& other) noexcept;
    ~PlaybackStream();

    // Starts the device stream; the caller sets `active` first.
    [[nodiscard]] std::expected<void, host::HostError> play() { return m_stream->play(); }
    PlaybackState& state() const { return *m_state; }
    DeviceLostSlot& device_lost() const { return *m_device_lost; }
    std::uint32_t sample_rate() const { return m_sample_rate; }  // Hz
    std::uint16_t channels() const { return m_channels; }

  private:
    void close();

    std::unique_ptr<host::Stream> m_stream;
    std::shared_ptr<PlaybackState> m_state;
    std::shared_ptr<DeviceLostSlot> m_device_lost;
    std::uint32_t m_sample_rate;
    std::uint16_t m_channels;
};

// The playback data callback's context, owned by the stream's callback.
struct PlaybackFeed {
    SampleRingReader ring;
    std::shared_ptr<PlaybackState> state;
    std::uint16_t channels = 0;
};

// The chunks of fill_playback_buffer: `frames` frames of `out` from the ring, each sample to every
// channel of its frame and silence where a chunk runs short, then silence after the last whole
// frame. The samples popped.
template <class T>
std::size_t pop_to_frames(std::span<T> out, unsigned channels, std::size_t frames, SampleRingReader& ring) {
    std::array<float, PLAYBACK_CHUNK_FRAMES> chunk;
    std::size_t popped_total = 0;
    for (std::size_t first = 0; first < frames; first += PLAYBACK_CHUNK_FRAMES) {
        const std::size_t chunk_frames = std::min(PLAYBACK_CHUNK_FRAMES, frames - first);
        const std::size_t popped = ring.pop(std::span(chunk).first(chunk_frames));
        popped_total += popped;
        T* frame = out.data() + first * channels;
        for (std::size_t k = 0; k < chunk_frames; ++k, frame += channels) {
            const T value = k < popped ? SampleTraits<T>::from_float(chunk[k]) : SampleTraits<T>::SILENCE;
            std::fill(frame, frame + channels, value);
        }
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * channels), out.end(),
              SampleTraits<T>::SILENCE);
    return popped_total;
}

// The playback data callback for a device buffer of T: each popped sample goes to every channel of
// one frame, in chunks of 64 frames, mono floats in one go. Whatever it does not fill from the
// ring (before `active`, a shortfall, a partial frame, a stream without channels) gets the format's
// silence, so no stale memory reaches the transmitter. Runs on the layer's thread; never blocks or
// allocates.
template <class T>
void fill_playback_buffer(std::span<T> out, unsigned channels, SampleRingReader& ring, PlaybackState& state) {
    if (channels == 0 || !state.active.load(std::memory_order_relaxed) || out.size() < channels) {
        std::fill(out.begin(), out.end(), SampleTraits<T>::SILENCE);
        return;
    }
    const std::size_t frames = out.size() / channels;
    std::size_t popped_total = 0;
    if constexpr (std::is_same_v<T, float>) {
        // Mono floats are the ring's own form: popped in place, in one go.
        if (channels == 1) {
            popped_total = ring.pop(out);
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(popped_total), out.end(),
                      SampleTraits<T>::SILENCE);
        } else {
            popped_total = pop_to_frames(out, channels, frames, ring);
        }
    } else {
        popped_total = pop_to_frames(out, channels, frames, ring);
    }

    if (popped_total > 0) {
        state.played.fetch_add(popped_total);
    }
    const std::size_t shortfall = frames - popped_total;
    if (shortfall > 0 && !state.writer_closed.load(std::memory_order_relaxed) &&
        !state.closed.load(std::memory_order_relaxed)) {
        state.underrun.fetch_add(shortfall);
    }
}

// The data callback for a device of `format`, or nothing for a format the program cannot convert.
std::optional<host::OutputDataCallback> playback_callback(host::SampleFormat format, PlaybackFeed feed);

}  // namespace tessaron::audio
