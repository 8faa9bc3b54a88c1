// A 32-bit float shared between threads, kept as the bits of an std::atomic<uint32_t> so that
// loads and stores are lock-free on every target.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

namespace tessaron::base {

class AtomicFloat {
  public:
    explicit AtomicFloat(float initial = 0.0f) : m_bits(std::bit_cast<std::uint32_t>(initial)) {}

    float load(std::memory_order order = std::memory_order_relaxed) const {
        return std::bit_cast<float>(m_bits.load(order));
    }
    void store(float value, std::memory_order order = std::memory_order_relaxed) {
        m_bits.store(std::bit_cast<std::uint32_t>(value), order);
    }

  private:
    std::atomic<std::uint32_t> m_bits;
};

}  // namespace tessaron::base
