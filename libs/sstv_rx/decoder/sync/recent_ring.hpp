// A fixed-size ring of the most recent values: pushing into a full ring drops the oldest.
#pragma once

#include <array>
#include <cstddef>

namespace tessaron::rx {

template <typename T, std::size_t N>
class RecentRing {
  public:
    static constexpr std::size_t capacity() { return N; }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    bool full() const { return m_count == N; }

    void push(const T& value) {
        m_values[(m_oldest + m_count) % N] = value;
        if (m_count == N) {
            m_oldest = (m_oldest + 1) % N;
        } else {
            ++m_count;
        }
    }

    void clear() {
        m_oldest = 0;
        m_count = 0;
    }

    // 0 is the oldest held value.
    const T& operator[](std::size_t index) const { return m_values[(m_oldest + index) % N]; }

  private:
    std::array<T, N> m_values{};
    std::size_t m_oldest = 0;
    std::size_t m_count = 0;
};

}  // namespace tessaron::rx
