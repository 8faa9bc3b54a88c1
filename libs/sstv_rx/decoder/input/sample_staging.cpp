#include "sstv_rx/decoder/input/sample_staging.hpp"

#include <algorithm>

#include "base/invariant.hpp"
#include "base/saturating.hpp"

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

}  // namespace

// The clamped values are never negative, so truncation is their floor; it needs no library call
// on every staged sample, as std::floor does without SSE4.1.
std::uint16_t encode_frequency(float hz) {
    const float clamped = std::min(std::max(hz, 0.0f), 4095.9375f);
    return base::saturating_truncate<std::uint16_t>(clamped * 16.0f + 0.5f);
}

std::uint8_t encode_sync(float strength) {
    const float clamped = std::min(std::max(strength, 0.0f), 1.0f);
    return base::saturating_truncate<std::uint8_t>(clamped * 255.0f + 0.5f);
}

SampleStaging::SampleStaging(std::uint64_t base, std::size_t capacity)
    : m_frequency(capacity), m_sync(capacity), m_base(base) {}

void SampleStaging::append(std::span<const float> frequency, std::span<const float> sync, std::size_t count) {
    base::check_invariant(frequency.size() >= count && sync.size() >= count, "staged values cover the count");
    fill(m_frequency.append_slots(count), frequency.first(count), encode_frequency);
    fill(m_sync.append_slots(count), sync.first(count), encode_sync);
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
