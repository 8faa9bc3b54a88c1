// A growable ring of values: appends at the back, drops from the front in constant time, and hands
// out any stretch as at most two contiguous runs. Existing values move only when the ring grows,
// and the room at least doubles then, so a long recording is not copied on every append.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "base/large_buffer.hpp"

namespace tessaron::rx {

// One stretch of ring values: `first`, then `second` when the stretch wraps around the buffer.
template <typename T>
struct RingRuns {
    std::span<T> first;
    std::span<T> second;

    std::size_t size() const { return first.size() + second.size(); }
};

template <typename T>
class StagingRing {
  public:
    explicit StagingRing(std::size_t capacity) : m_buffer(capacity) {}

    std::size_t size() const { return m_size; }

    // Makes room for `count` more values and returns their slots at the back, to be filled by the
    // caller; they count as held at once.
    RingRuns<T> append_slots(std::size_t count) {
        if (m_buffer.size() - m_size < count) {
            grow(m_size + count);
        }
        const std::size_t offset = m_size;
        m_size += count;
        return runs_at(offset, count);
    }

    void drop_front(std::size_t count) {
        count = std::min(count, m_size);
        m_head = wrap(m_head + count);
        m_size -= count;
        if (m_size == 0) {
            m_head = 0;
        }
    }

    // Values offset … offset + count − 1 counted from the front; the caller keeps the range inside.
    RingRuns<const T> runs(std::size_t offset, std::size_t count) const {
        return runs_in<const T>(std::span<const T>(m_buffer), offset, count);
    }

  private:
    std::size_t wrap(std::size_t index) const {
        return index >= m_buffer.size() ? index - m_buffer.size() : index;
    }

    RingRuns<T> runs_at(std::size_t offset, std::size_t count) {
        return runs_in<T>(std::span<T>(m_buffer), offset, count);
    }

    template <typename U>
    RingRuns<U> runs_in(std::span<U> buffer, std::size_t offset, std::size_t count) const {
        if (count == 0) {
            return {};
        }
        const std::size_t start = wrap(m_head + offset);
        const std::size_t first = std::min(count, buffer.size() - start);
        return {buffer.subspan(start, first), buffer.first(count - first)};
    }

    void grow(std::size_t needed) {
        base::LargeBuffer<T> bigger(std::max({needed, m_buffer.size() * 2, std::size_t{16}}));
        const RingRuns<const T> held = runs(0, m_size);
        std::copy(held.second.begin(), held.second.end(),
                  std::copy(held.first.begin(), held.first.end(), bigger.begin()));
        m_buffer = std::move(bigger);
        m_head = 0;
    }

    // Room is written before it is read, and the rebuild staging takes a whole picture's room at
    // once: zeroing it, and faulting it in a small page at a time, cost more than its filling.
    base::LargeBuffer<T> m_buffer;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};

}  // namespace tessaron::rx
