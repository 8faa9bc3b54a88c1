// A fixed delay of whole samples: each value pushed comes back out `length` pushes later, zeros
// (T{}) until then. One slot a sample, read and written without a branch on the content; the slots
// are allocated once, at construction.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tessaron::dsp {

template <typename T>
class DelayLine {
  public:
    DelayLine() = default;
    explicit DelayLine(std::size_t length) : m_slots(length) {}

    std::size_t length() const { return m_slots.size(); }

    // `value` in, the value pushed `length()` pushes before out (`value` itself for a length of 0).
    T push(T value) {
        if (m_slots.empty()) {
            return value;
        }
        std::swap(value, m_slots[m_next]);
        m_next = m_next + 1 == m_slots.size() ? 0 : m_next + 1;
        return value;
    }

  private:
    std::vector<T> m_slots;
    std::size_t m_next = 0;
};

}  // namespace tessaron::dsp
