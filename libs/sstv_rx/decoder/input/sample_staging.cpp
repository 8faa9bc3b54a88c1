#include "sstv_rx/decoder/input/sample_staging.hpp"

#include <algorithm>
#include <cstdint>

#include "base/invariant.hpp"

namespace tessaron::rx {
namespace {

// Fills the slots with the encoded values, keeping the arithmetic in 32-bit floats.
template <typename Code, typename Encode>
void fill(RingRuns<Code> slots, std::span<const float> values, Encode encode) {
    std::transform(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(slots.first.size()),
                   slots.first.begin(), encode);
    std::transform(values.begin() + static_cast<std::ptrdiff_t>(slots.first.size()),
                   values.begin() + static_cast<std::ptrdiff_t>(slots.size()), slots.second.begin(), encode);
}

template <typename Code>
void copy_into(RingRuns<Code> slots, RingRuns<const Code> values) {
    std::copy(values.second.begin(), values.second.end(),
              std::copy(values.first.begin(), values.first.end(), slots.first.begin()));
    // The fresh ring is one contiguous buffer, so the slots never wrap.
}

// The sum of the codes; integer sums are exact in any order, so four run side by side.
std::uint64_t code_sum(std::span<const std::uint16_t> codes) {
    std::uint64_t sums[4] = {0, 0, 0, 0};
    std::size_t k = 0;
    for (; k + 4 <= codes.size(); k += 4) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            sums[lane] += codes[k + lane];
        }
    }
    for (; k < codes.size(); ++k) {
        sums[0] += codes[k];
    }
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

// The value clamped to 0 … high and scaled to the nearest code, halves up. The comparisons put NaN
// at 0, and the clamped product lies inside the code's range, so the plain conversion cannot
// overflow: the clamp is the saturation. Kept free of library calls and branches so that staging a
// block compiles to vector code.
template <typename Code>
inline Code encode_clamped(float value, float high, float scale) {
    const float low_clamped = value > 0.0f ? value : 0.0f;
    const float clamped = low_clamped < high ? low_clamped : high;
    return static_cast<Code>(static_cast<std::int32_t>(clamped * scale + 0.5f));
}

}  // namespace

std::uint16_t encode_frequency(float hz) {
    return encode_clamped<std::uint16_t>(hz, 4095.9375f, 16.0f);
}

std::uint8_t encode_sync(float strength) {
    return encode_clamped<std::uint8_t>(strength, 1.0f, 255.0f);
}

SampleStaging::SampleStaging(std::uint64_t base, std::size_t capacity)
    : m_frequency(capacity), m_sync(capacity), m_base(base) {}

void SampleStaging::append(std::span<const float> frequency, std::span<const float> sync, std::size_t count) {
    base::check_invariant(frequency.size() >= count && sync.size() >= count, "staged values cover the count");
    // Lambdas rather than function pointers, so that the encoders inline into the loops.
    fill(m_frequency.append_slots(count), frequency.first(count),
         [](float hz) { return encode_frequency(hz); });
    fill(m_sync.append_slots(count), sync.first(count), [](float strength) { return encode_sync(strength); });
}

void SampleStaging::discard_before(std::uint64_t sample) {
    const std::uint64_t wanted = sample > m_base ? sample - m_base : 0;
    const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, len()));
    m_frequency.drop_front(dropped);
    m_sync.drop_front(dropped);
    m_base += dropped;
}

template <typename T>
std::optional<RingRuns<const T>> SampleStaging::runs_in(const StagingRing<T>& ring, std::uint64_t start,
                                                        std::uint64_t end) const {
    if (end < start || start < m_base || end > this->end()) {
        return std::nullopt;
    }
    return ring.runs(static_cast<std::size_t>(start - m_base), static_cast<std::size_t>(end - start));
}

std::optional<RingRuns<const std::uint16_t>> SampleStaging::frequency_runs(std::uint64_t start,
                                                                           std::uint64_t end) const {
    return runs_in(m_frequency, start, end);
}

std::optional<RingRuns<const std::uint8_t>> SampleStaging::sync_runs(std::uint64_t start,
                                                                     std::uint64_t end) const {
    return runs_in(m_sync, start, end);
}

std::optional<double> SampleStaging::frequency_sum_hz(std::uint64_t start, std::uint64_t end) const {
    const auto runs = frequency_runs(start, end);
    if (!runs) {
        return std::nullopt;
    }
    return static_cast<double>(code_sum(runs->first) + code_sum(runs->second)) * 0.0625;
}

SampleStaging SampleStaging::copy_from(std::uint64_t sample) const {
    const std::uint64_t from = std::clamp(sample, m_base, end());
    const std::size_t count = static_cast<std::size_t>(end() - from);
    SampleStaging copy(from, count);
    copy_into(copy.m_frequency.append_slots(count), *frequency_runs(from, end()));
    copy_into(copy.m_sync.append_slots(count), *sync_runs(from, end()));
    return copy;
}

}  // namespace tessaron::rx
