// The decoder's store of demodulated samples, addressed by absolute sample index: frequencies in
// 1/16 Hz and sync strengths in 1/255 at 3 bytes per sample, grown at the back as blocks arrive and
// dropped from the front as decoding no longer needs them. Receive thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "sstv_rx/decoder/input/staging_ring.hpp"

namespace tessaron::rx {

// Nearest 1/16 Hz, halves up, after clamping to 0 … 4,095.9375 Hz; NaN gives 0.
std::uint16_t encode_frequency(float hz);
// Nearest 1/255, halves up, after clamping to 0 … 1; NaN gives 0.
std::uint8_t encode_sync(float strength);

constexpr float decode_frequency(std::uint16_t code) {
    return static_cast<float>(code) * 0.0625f;
}
constexpr float decode_sync(std::uint8_t code) {
    return static_cast<float>(code) / 255.0f;
}

class SampleStaging {
  public:
    // An empty staging whose first sample will be `base`. `capacity` is room reserved in advance,
    // not a limit.
    SampleStaging(std::uint64_t base, std::size_t capacity);

    // Encodes the first `count` values of each sequence and appends them. Neither validates the
    // values nor checks for a gap: the decoder does both first. A sequence shorter than `count` is
    // a programming error (InvariantViolation).
    void append(std::span<const float> frequency, std::span<const float> sync, std::size_t count);

    // Drops every staged sample below `sample`. Past the end it empties the staging and leaves
    // `base` at the old end.
    void discard_before(std::uint64_t sample);

    // The staged codes of samples start ≤ k < end, or none when the range is not wholly staged
    // (end < start, start < base, end > the staged end). Views into the staging, no copies.
    std::optional<RingRuns<const std::uint16_t>> frequency_runs(std::uint64_t start, std::uint64_t end) const;
    std::optional<RingRuns<const std::uint8_t>> sync_runs(std::uint64_t start, std::uint64_t end) const;

    // The sum in Hz of the staged frequencies of start ≤ k < end (0 when empty), or none as above.
    std::optional<double> frequency_sum_hz(std::uint64_t start, std::uint64_t end) const;

    // A staging of this one's samples from `sample` on (from `base` when `sample` is below it; empty
    // at the end when it lies beyond).
    SampleStaging copy_from(std::uint64_t sample) const;

    std::uint64_t base() const { return m_base; }
    std::size_t len() const { return m_frequency.size(); }
    std::uint64_t end() const { return m_base + len(); }

  private:
    template <typename T>
    std::optional<RingRuns<const T>> runs_in(const StagingRing<T>& ring, std::uint64_t start,
                                             std::uint64_t end) const;

    StagingRing<std::uint16_t> m_frequency;
    StagingRing<std::uint8_t> m_sync;
    std::uint64_t m_base;
};

}  // namespace tessaron::rx
