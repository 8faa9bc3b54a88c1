// Converts a stream of samples from one rate to another by the rational factor between them: a
// polyphase Blackman-windowed sinc, flat over the band kept (up to 0.95 of the lower rate's
// Nyquist frequency) and −58 dB wherever a frequency would fold back onto it, so that what the
// lower rate holds there passes and the images or the higher rate's excess do not. Block by
// block, with the history carried across blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessaron::dsp {

class RateConverter {
  public:
    // Phases a factor may need: common rates need a few hundred at most (11,025 to 48,000 Hz: 640);
    // a factor that reduces to more is refused rather than given a table of megabytes.
    static constexpr std::uint32_t MAX_PHASES = 1024;

    // Keeping the band up to `kept_hz` (or what the lower rate holds of it); none when a rate or the
    // band is 0 or the factor needs more than MAX_PHASES phases. The narrower the band, the fewer taps.
    [[nodiscard]] static std::optional<RateConverter> create(std::uint32_t from_rate, std::uint32_t to_rate,
                                                             double kept_hz);

    // The output `input` samples give, into `output` (resized; its capacity is kept, so a block no
    // longer than the longest before allocates nothing). Output sample n lies at input time
    // n · from ÷ to, later by the filter's half length (some 27 input samples).
    void convert(std::span<const float> input, std::vector<float>& output);

    // The most output samples a block of `input` samples can give.
    std::size_t max_output(std::size_t input) const;

  private:
    RateConverter(std::uint32_t up, std::uint32_t down, std::size_t taps_per_phase,
                  std::vector<float> phases);

    std::uint32_t m_up = 1;  // outputs per `m_down` inputs
    std::uint32_t m_down = 1;
    std::size_t m_taps_per_phase = 0;  // padded to whole vectors
    std::vector<float> m_phases;       // phase p's taps at p × taps_per_phase, oldest input first
    std::vector<float> m_history;      // the last taps_per_phase − 1 inputs, then the block's
    std::size_t m_next_input = 0;      // the newest input of the next output, counted in the block
    std::uint32_t m_next_phase = 0;
};

}  // namespace tessaron::dsp
