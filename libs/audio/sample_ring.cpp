/*
 * Moves samples between linear buffers and one shared storage, using two positions that only grow,
 * each stored by one side alone. A push fills slots and then publishes the new write position; a
 * pop empties slots and then publishes the new read position, which hands them back. Each side
 * loads its own position relaxed and the other's with acquire, pairing with the release store
 * there, so a slot's copy is finished before the other side touches it.
 */
#include "audio/sample_ring.hpp"

#include <algorithm>
#include <cstring>

namespace tessaron::audio {
namespace {

// Copies `count` samples between the ring's slot `position` and a linear buffer, in at most two
// runs when the range wraps around the end of the storage.
template <class Copy>
void for_each_run(std::uint64_t position, std::size_t count, Copy copy) {
    // Only the slot index is reduced, not the position. Position 47,950 with 100 samples gives
    // start 47,950 and a first run of 50, then 50 more from slot 0.
    const std::size_t start = static_cast<std::size_t>(position % SAMPLE_RING_CAPACITY);
    const std::size_t first = std::min(count, SAMPLE_RING_CAPACITY - start);
    copy(start, 0, first);
    if (first < count) {
        copy(0, first, count - first);
    }
}

}  // namespace

std::size_t SampleRingWriter::push(std::span<const float> samples) {
    const std::uint64_t write = m_ring->write_position.load(std::memory_order_relaxed);
    const std::uint64_t read = m_ring->read_position.load(std::memory_order_acquire);
    // Unreduced positions tell empty from full: a difference of 0 is empty, 48,000 is full.
    const std::size_t free = SAMPLE_RING_CAPACITY - static_cast<std::size_t>(write - read);
    const std::size_t count = std::min(samples.size(), free);
    if (count == 0) {
        return 0;
    }
    float* slots = m_ring->samples.get();
    for_each_run(write, count, [&](std::size_t slot, std::size_t offset, std::size_t length) {
        std::memcpy(slots + slot, samples.data() + offset, length * sizeof(float));
    });
    // Must follow the copy, or the reader could take slots not yet filled.
    m_ring->write_position.store(write + count, std::memory_order_release);
    return count;
}

std::size_t SampleRingWriter::free_slots() const {
    const std::uint64_t write = m_ring->write_position.load(std::memory_order_relaxed);
    const std::uint64_t read = m_ring->read_position.load(std::memory_order_acquire);
    return SAMPLE_RING_CAPACITY - static_cast<std::size_t>(write - read);
}

std::size_t SampleRingReader::pop(std::span<float> buffer) {
    const std::uint64_t read = m_ring->read_position.load(std::memory_order_relaxed);
    const std::uint64_t write = m_ring->write_position.load(std::memory_order_acquire);
    const std::size_t count = std::min(buffer.size(), static_cast<std::size_t>(write - read));
    if (count == 0) {
        return 0;
    }
    const float* slots = m_ring->samples.get();
    for_each_run(read, count, [&](std::size_t slot, std::size_t offset, std::size_t length) {
        std::memcpy(buffer.data() + offset, slots + slot, length * sizeof(float));
    });
    // Must follow the copy, or the writer could overwrite samples still being read.
    m_ring->read_position.store(read + count, std::memory_order_release);
    return count;
}

std::size_t SampleRingReader::queued() const {
    const std::uint64_t read = m_ring->read_position.load(std::memory_order_relaxed);
    const std::uint64_t write = m_ring->write_position.load(std::memory_order_acquire);
    return static_cast<std::size_t>(write - read);
}

SampleRingSides new_sample_ring() {
    auto ring = std::make_shared<detail::SampleRingStorage>();
    return {SampleRingWriter(ring), SampleRingReader(ring)};
}

}  // namespace tessaron::audio
