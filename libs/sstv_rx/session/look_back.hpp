// The last seconds the front end demodulated while no picture was being collected. A picture
// recognised from its sync pulses began some line groups before it was recognised: its decoder
// starts from here, so the lines that led to the guess are kept. Belongs to the receive thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sstv/image/mode.hpp"
#include "sstv_rx/front_end/demodulated_block.hpp"

namespace tessaron::rx {

class LookBack {
  public:
    // Line groups of the guessed mode looked back over: the pulses that made the guess and a
    // margin before them. Through HF fading, with the header lost in a notch, the guess can take
    // forty lines to come; the picture still starts at its first line.
    static constexpr std::uint64_t GROUPS = 64;

    // Holds GROUPS line groups of the longest mode at `rate` Hz.
    explicit LookBack(std::uint32_t rate);

    // A block that does not follow the last one held starts the look-back afresh.
    void append(const DemodulatedBlock& block);
    void clear();

    // The newest GROUPS line groups of `mode`, or all that is held when less; valid until the next
    // append or clear.
    DemodulatedBlock recent(sstv::SstvMode mode) const;

  private:
    std::uint32_t m_rate;
    std::size_t m_capacity;
    std::uint64_t m_first_sample = 0;
    std::vector<float> m_frequency;
    std::vector<float> m_sync;
};

}  // namespace tessaron::rx
