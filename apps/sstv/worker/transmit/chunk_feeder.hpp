// The write side shared by the tone and picture workers: one chunk of samples at a time, scaled
// by the gain cell, pushed into the playback ring as far as it has room, with the pushed count
// reported in the stream's state and in the worker's status.
#pragma once

#include "audio/playback.hpp"
#include "base/atomic_float.hpp"
#include "worker/transmit/transmit_status.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaron::app {

inline constexpr std::size_t SAMPLES_PER_CHUNK = 1024;
// How long a worker waits for room in a full ring.
inline constexpr std::chrono::milliseconds RING_FULL_PAUSE{2};

// The gain cell's value as a level: clamped to [0, 1], NaN as 0.
float read_gain(const base::AtomicFloat& gain);

// ⌊rate ÷ 4⌋ but at least 1: a quarter second of audio, at which the worker reports Sounding
// unless the ring or the transmission is smaller.
std::uint64_t quarter_second_samples(std::uint32_t rate_hz);

// Owned by one worker thread; it refers to the worker's writer and status, which outlive it.
class ChunkFeeder {
  public:
    // `sounding_threshold` is the samples_written at which the phase first becomes Sounding.
    ChunkFeeder(audio::PlaybackWriter& writer, TransmitStatusSlot& status, std::uint64_t sounding_threshold);

    // Whether every sample of the current chunk is in the ring (true before the first chunk).
    bool chunk_pushed() const { return m_pushed == m_filled; }

    // The buffer to refill; then start_chunk with how many samples were written into it.
    std::span<float> buffer() { return m_buffer; }

    // Scales the first `count` samples of the buffer by `gain` and makes them the current chunk.
    void start_chunk(std::size_t count, float gain);

    // Pushes as much of the rest of the chunk as the ring takes and counts it in `written`; a
    // non-zero count also goes into samples_written under the status lock (skipped when
    // poisoned), setting Sounding the first time the threshold is reached. Returns the count.
    std::size_t push_pending();

  private:
    audio::PlaybackWriter& m_writer;
    TransmitStatusSlot& m_status;
    std::uint64_t m_sounding_threshold;
    bool m_sounding = false;
    std::array<float, SAMPLES_PER_CHUNK> m_buffer{};
    std::size_t m_filled = 0;
    std::size_t m_pushed = 0;
};

}  // namespace tessaron::app
