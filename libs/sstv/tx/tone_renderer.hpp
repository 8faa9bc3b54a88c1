// Turns the tone sequence into audio: an oscillator follows the sequencer's tones, each lasting
// until the sample at which it ends, ⌈end_ps × rate ÷ 10^12⌉. The transmit worker fills one
// chunk at a time, scales it by the gain and pushes it into the playback ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "base/uint128.hpp"
#include "dsp/oscillator.hpp"
#include "dsp/oscillator_error.hpp"
#include "sstv/tx/transmission.hpp"

namespace tessaron::sstv {

class ToneRenderer {
  public:
    // A rate below 2 Hz gives RateBelowTwo.
    static std::expected<ToneRenderer, dsp::OscillatorError> create(ToneSequencer sequencer,
                                                                    std::uint32_t rate_hz);

    // Writes the next samples into `out` at full scale (the oscillator's level; silence is 0) and
    // returns how many: out.size() while the sequence lasts, fewer for the last chunk, 0 once it
    // has ended. AboveNyquist for a tone at or above half the rate, DeadlinesNotIncreasing for a
    // tone that does not end after the previous one, DeadlineOutOfRange should the sample position
    // overflow; after an error the renderer must not be used again. No allocation beyond the
    // sequencer's row conversion; any thread that owns it.
    std::expected<std::size_t, dsp::OscillatorError> fill(std::span<float> out);

    // Whether the end marker has been reached; fill then returns 0.
    bool finished() const { return m_finished; }
    // Samples written so far.
    base::Uint128 position() const { return m_position; }

  private:
    ToneRenderer(ToneSequencer sequencer, dsp::Oscillator oscillator, std::uint32_t rate_hz);

    // Takes tones until one ends beyond the current position; false at the end of the sequence.
    std::expected<bool, dsp::OscillatorError> advance_tone();

    ToneSequencer m_sequencer;
    dsp::Oscillator m_oscillator;
    std::uint32_t m_rate_hz;
    base::Uint128 m_position = 0;
    base::Uint128 m_tone_end = 0;
    std::uint64_t m_last_end_ps = 0;
    bool m_tone_active = false;
    bool m_silent = true;
    bool m_finished = false;
};

}  // namespace tessaron::sstv
