#include "sstv_rx/decoder/input/sample_staging.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/invariant.hpp"
#include "base/target_clones.hpp"

namespace tessaron::rx {
namespace {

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

constexpr float FREQUENCY_HIGH = 4095.9375f;
constexpr float FREQUENCY_SCALE = 16.0f;
constexpr float SYNC_HIGH = 1.0f;
constexpr float SYNC_SCALE = 255.0f;

// The value clamped to 0 … high and scaled to the nearest code, halves up. The comparisons put NaN
// at 0, and the clamped product lies inside the code's range, so the plain conversion cannot
// overflow: the clamp is the saturation.
template <typename Code>
inline Code encode_clamped(float value, float high, float scale) {
    const float low_clamped = value > 0.0f ? value : 0.0f;
    const float clamped = low_clamped < high ? low_clamped : high;
    return static_cast<Code>(static_cast<std::int32_t>(clamped * scale + 0.5f));
}

// Eight floats and their codes, for staging a block in vector code on every machine.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using Floats = float __attribute__((vector_size(8 * sizeof(float))));
using Ints = std::int32_t __attribute__((vector_size(8 * sizeof(std::int32_t))));
using FrequencyLanes = std::uint16_t __attribute__((vector_size(8 * sizeof(std::uint16_t))));
using SyncLanes = std::uint8_t __attribute__((vector_size(8 * sizeof(std::uint8_t))));

// encode_clamped of every value, eight at a time with the same operations in the same order, so
// every code is the scalar one. Inlined into each clone of its callers.
template <typename Code, typename CodeLanes>
[[gnu::always_inline]] inline void encode_run(const float* values, Code* codes, std::size_t count, float high,
                                              float scale) {
    const Floats zero{};
    const Floats highs = zero + high;
    const Floats scales = zero + scale;
    const Floats half = zero + 0.5f;
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        Floats value;
        std::memcpy(&value, values + k, sizeof value);
        const Floats low_clamped = value > zero ? value : zero;
        const Floats clamped = low_clamped < highs ? low_clamped : highs;
        const CodeLanes lanes =
            __builtin_convertvector(__builtin_convertvector(clamped * scales + half, Ints), CodeLanes);
        std::memcpy(codes + k, &lanes, sizeof lanes);
    }
    for (; k < count; ++k) {
        codes[k] = encode_clamped<Code>(values[k], high, scale);
    }
}
#pragma GCC diagnostic pop

// Cloned for AVX2, chosen at run time.
TESSARON_TARGET_CLONES("avx2", "default")
void encode_run(const float* values, std::uint16_t* codes, std::size_t count) {
    encode_run<std::uint16_t, FrequencyLanes>(values, codes, count, FREQUENCY_HIGH, FREQUENCY_SCALE);
}

TESSARON_TARGET_CLONES("avx2", "default")
void encode_run(const float* values, std::uint8_t* codes, std::size_t count) {
    encode_run<std::uint8_t, SyncLanes>(values, codes, count, SYNC_HIGH, SYNC_SCALE);
}

// Fills the slots with the encoded values.
template <typename Code>
void fill(RingRuns<Code> slots, std::span<const float> values) {
    encode_run(values.data(), slots.first.data(), slots.first.size());
    encode_run(values.data() + slots.first.size(), slots.second.data(), slots.second.size());
}

}  // namespace

std::uint16_t encode_frequency(float hz) {
    return encode_clamped<std::uint16_t>(hz, FREQUENCY_HIGH, FREQUENCY_SCALE);
}

std::uint8_t encode_sync(float strength) {
    return encode_clamped<std::uint8_t>(strength, SYNC_HIGH, SYNC_SCALE);
}

SampleStaging::SampleStaging(std::uint64_t base, std::size_t capacity)
    : m_frequency(capacity), m_sync(capacity), m_base(base) {}

void SampleStaging::append(std::span<const float> frequency, std::span<const float> sync, std::size_t count) {
    base::check_invariant(frequency.size() >= count && sync.size() >= count, "staged values cover the count");
    fill(m_frequency.append_slots(count), frequency.first(count));
    fill(m_sync.append_slots(count), sync.first(count));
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
