// The lock-free single-writer, single-reader queue of 32-bit float samples between an audio
// callback and a worker thread. Both sides are created together by new_sample_ring; each is owned
// by one thread at a time, and push and pop never block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tessaron::audio {

// One second at 48 kHz; every slot is usable.
inline constexpr std::size_t SAMPLE_RING_CAPACITY = 48'000;

namespace detail {

struct SampleRingStorage {
    // Positions count samples since creation; they sit on separate cache lines so that the two
    // threads do not write to one line.
    alignas(64) std::atomic<std::uint64_t> write_position{0};
    alignas(64) std::atomic<std::uint64_t> read_position{0};
    std::unique_ptr<float[]> samples = std::make_unique<float[]>(SAMPLE_RING_CAPACITY);
};

}  // namespace detail

struct SampleRingSides;
SampleRingSides new_sample_ring();

class SampleRingWriter {
  public:
    // Appends as many of `samples` as there are free slots, in order; returns how many.
    std::size_t push(std::span<const float> samples);
    // Samples that a push could store now.
    std::size_t free_slots() const;

  private:
    friend SampleRingSides new_sample_ring();
    explicit SampleRingWriter(std::shared_ptr<detail::SampleRingStorage> ring) : m_ring(std::move(ring)) {}
    std::shared_ptr<detail::SampleRingStorage> m_ring;
};

class SampleRingReader {
  public:
    // Moves up to buffer.size() of the oldest samples into `buffer`; returns how many.
    std::size_t pop(std::span<float> buffer);
    // Samples waiting to be popped.
    std::size_t queued() const;

  private:
    friend SampleRingSides new_sample_ring();
    explicit SampleRingReader(std::shared_ptr<detail::SampleRingStorage> ring) : m_ring(std::move(ring)) {}
    std::shared_ptr<detail::SampleRingStorage> m_ring;
};

struct SampleRingSides {
    SampleRingWriter writer;
    SampleRingReader reader;
};

// Allocates one empty ring of SAMPLE_RING_CAPACITY samples and splits it into its two sides. The
// storage is freed when both sides are gone.
SampleRingSides new_sample_ring();

}  // namespace tessaron::audio
