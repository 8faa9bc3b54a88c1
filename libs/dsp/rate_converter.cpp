#include "dsp/rate_converter.hpp"

#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <utility>

#include "base/target_clones.hpp"

namespace tessaron::dsp {
namespace {

// The band passes flat to at most 0.95 of the lower Nyquist frequency; a Blackman window's
// transition spans some 5.5 × rate ÷ taps.
constexpr double PASS_SHARE = 0.95;
constexpr double BLACKMAN_TRANSITION = 5.5;

// Taps are padded with zeros to whole vectors of this many, summed lane by lane.
constexpr std::size_t LANES = 8;
using Floats = float __attribute__((vector_size(LANES * sizeof(float))));

inline float dot(const float* taps, const float* samples, std::size_t count) {
    Floats sums{};
    for (std::size_t k = 0; k < count; k += LANES) {
        Floats a;
        Floats b;
        std::memcpy(&a, taps + k, sizeof a);
        std::memcpy(&b, samples + k, sizeof b);
        sums += a * b;
    }
    return ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
}

// Where the next output's newest input and phase lie, and how far an output moves them: `whole`
// inputs and `rest` phases of `up`.
struct Step {
    std::size_t input;
    std::uint32_t phase;
};
struct Stride {
    std::size_t whole;
    std::uint32_t rest;
    std::uint32_t up;
};

// The outputs whose newest input lies before `end`, written to `out`; returns how many.
TESSARON_TARGET_CLONES("avx2", "default")
std::size_t convert_run(const float* phases, std::size_t taps, const float* history, std::size_t end,
                        Stride stride, Step& next, float* out) {
    std::size_t written = 0;
    while (next.input < end) {
        out[written++] = dot(phases + std::size_t{next.phase} * taps, history + next.input, taps);
        next.input += stride.whole;
        next.phase += stride.rest;
        if (next.phase >= stride.up) {
            next.phase -= stride.up;
            ++next.input;
        }
    }
    return written;
}

}  // namespace

std::optional<RateConverter> RateConverter::create(std::uint32_t from_rate, std::uint32_t to_rate,
                                                   double kept_hz) {
    if (from_rate == 0 || to_rate == 0 || !(kept_hz > 0.0)) {
        return std::nullopt;
    }
    const std::uint32_t common = std::gcd(from_rate, to_rate);
    const std::uint32_t up = to_rate / common;
    const std::uint32_t down = from_rate / common;
    if (up > MAX_PHASES) {
        return std::nullopt;
    }
    // Nothing above the lower rate less the kept band folds back onto the kept band, by either rate:
    // the band is stopped from there, which leaves a narrow band a wide transition and few taps.
    const double lower_rate = std::min(from_rate, to_rate);
    const double pass_hz = std::min(PASS_SHARE * lower_rate / 2.0, kept_hz);
    const double stop_hz = lower_rate - pass_hz;
    const double transition_hz = stop_hz - pass_hz;
    const double cutoff_hz = (pass_hz + stop_hz) / 2.0;
    // The prototype runs at the common multiple of the rates, from_rate × up.
    const double prototype_rate = static_cast<double>(from_rate) * up;
    const auto taps_per_phase = static_cast<std::size_t>(
        std::ceil(BLACKMAN_TRANSITION * prototype_rate / transition_hz / static_cast<double>(up)));
    const std::size_t padded = (taps_per_phase + LANES - 1) / LANES * LANES;
    const std::size_t length = taps_per_phase * up;
    const double centre = static_cast<double>(length - 1) / 2.0;
    const double band = 2.0 * cutoff_hz / prototype_rate;  // cycles a sample, twice over
    constexpr double pi = std::numbers::pi;
    std::vector<double> prototype(length);
    double sum = 0.0;
    for (std::size_t j = 0; j < length; ++j) {
        const double t = static_cast<double>(j) - centre;
        const double sinc = t == 0.0 ? band : std::sin(pi * band * t) / (pi * t);
        const double x = 2.0 * pi * static_cast<double>(j) / static_cast<double>(length - 1);
        prototype[j] = sinc * (0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x));
        sum += prototype[j];
    }
    // Each output takes one tap in `up` of the prototype: a gain of `up` keeps the level.
    // The padding zeros come first, before the oldest input.
    std::vector<float> phases(padded * up, 0.0f);
    for (std::uint32_t p = 0; p < up; ++p) {
        for (std::size_t k = 0; k < taps_per_phase; ++k) {
            phases[p * padded + (padded - 1 - k)] = static_cast<float>(prototype[p + k * up] * up / sum);
        }
    }
    return RateConverter(up, down, padded, std::move(phases));
}

RateConverter::RateConverter(std::uint32_t up, std::uint32_t down, std::size_t taps_per_phase,
                             std::vector<float> phases)
    : m_up(up),
      m_down(down),
      m_taps_per_phase(taps_per_phase),
      m_phases(std::move(phases)),
      m_history(taps_per_phase - 1, 0.0f) {}

std::size_t RateConverter::max_output(std::size_t input) const {
    return (input * m_up + m_down - 1) / m_down + 1;
}

void RateConverter::convert(std::span<const float> input, std::vector<float>& output) {
    output.resize(max_output(input.size()));
    m_history.insert(m_history.end(), input.begin(), input.end());
    Step next{m_next_input, m_next_phase};
    const std::size_t written = convert_run(m_phases.data(), m_taps_per_phase, m_history.data(), input.size(),
                                            {m_down / m_up, m_down % m_up, m_up}, next, output.data());
    output.resize(written);
    m_next_input = next.input - input.size();
    m_next_phase = next.phase;
    m_history.erase(m_history.begin(), m_history.end() - static_cast<std::ptrdiff_t>(m_taps_per_phase - 1));
}

}  // namespace tessaron::dsp
