#include "sstv_rx/decoder/noise_gauge.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "sstv_rx/decoder/clock_math.hpp"

namespace tessaron::rx {
namespace {

constexpr double HZ_PER_CODE = 0.0625;
constexpr std::size_t MIN_OBSERVED = 8;
// A new pulse weighs an eighth: the noise of a fading signal is followed within a few lines.
constexpr double SMOOTHING = 0.125;
// What a clean pulse shows, the discriminator's own ripple on the sync tone (at most some 720 Hz²
// from 8,000 to 48,000 Hz), with room: below it a pixel keeps its own window.
constexpr double CLEAN_VARIANCE_HZ2 = 1000.0;
// Above the FM threshold the error of a mean falls as the inverse of its length, so the window
// grows with the noise's standard deviation. Where rows are filtered across lines the filter takes
// over half of the smoothing a window does along the line, where it blurs: 1.9 ms at 10 dB SNR,
// 6 ms at 0 dB. Colour differences, which weigh up to twice as much in RGB, keep the whole window.
constexpr double UNFILTERED_SECONDS_PER_HZ = 3e-5;
constexpr double FILTERED_SECONDS_PER_HZ = 1.5e-5;
// The longest window, in pixels of the scan: longer in time in the slow modes.
constexpr double MAX_PIXELS = 48.0;
// Below this much noise beyond a clean pulse's (some 20 dB SNR in 3 kHz; a clean signal 100 Hz
// off tune shows nearly as much) rows are left as decoded: a weak filter would flatten the fine
// detail of a clean picture more than it removes noise.
constexpr double FILTERED_EXCESS_HZ2 = 1000.0;
// The share of a pixel's duration its own window spans.
constexpr double PIXEL_WINDOW_SHARE = 1.0 - 2.0 * PIXEL_WINDOW_TRIM;
constexpr double LEVELS_PER_HZ = 256.0 / 800.0;
// How far a sample may lie from a noisy window's mean before it is clipped: a click's swing. The
// long lag's frequency repeats every 1,600 Hz or so, and deep noise carries a sample across a repeat
// now and then; within the deep reach such a sample still counts for its side.
constexpr double CLIP_HZ = 150.0;
constexpr double DEEP_CLIP_HZ = 400.0;
// The variance of the long lag's frequency counts those carried samples too, which overstates the
// spread of a pixel's level by some two.
constexpr double DEEP_SPREAD_SHARE = 0.5;
// How many of the short window's noise spreads the two means may differ by before the long one
// gives way, the spread counted as if the samples were independent, which the long lag's are not:
// only a strong edge stands clear of the noise, and elsewhere the two means are mixed, which weighs
// the long window's blur against the short one's noise on a detailed picture.
constexpr double EDGE_SPREADS = 1.7;

struct Moments {
    double sum = 0.0;
    double squares = 0.0;
};

Moments moments(std::span<const std::uint16_t> codes, Moments m) {
    for (const std::uint16_t code : codes) {
        const double hz = code * HZ_PER_CODE;
        m.sum += hz;
        m.squares += hz * hz;
    }
    return m;
}

double code_sum_hz(std::span<const std::uint16_t> codes) {
    std::uint64_t sum = 0;
    for (const std::uint16_t code : codes) {
        sum += code;
    }
    return static_cast<double>(sum) * HZ_PER_CODE;
}

double clipped_sum_hz(std::span<const std::uint16_t> codes, double low, double high) {
    double sum = 0.0;
    for (const std::uint16_t code : codes) {
        sum += std::clamp(code * HZ_PER_CODE, low, high);
    }
    return sum;
}

}  // namespace

void NoiseGauge::observe(const RingRuns<const std::uint16_t>& codes) {
    const std::size_t count = codes.size();
    if (count < MIN_OBSERVED) {
        return;
    }
    const Moments m = moments(codes.second, moments(codes.first, {}));
    const double mean = m.sum / static_cast<double>(count);
    const double variance = std::max(m.squares / static_cast<double>(count) - mean * mean, 0.0);
    m_variance_hz2 = m_observed ? m_variance_hz2 + SMOOTHING * (variance - m_variance_hz2) : variance;
    m_observed = true;
}

double NoiseGauge::averaging_samples(double rate, double pixel_seconds, bool colour_difference) const {
    const double excess = m_variance_hz2 - CLEAN_VARIANCE_HZ2;
    if (excess <= 0.0) {
        return 0.0;
    }
    const double seconds_per_hz = colour_difference || excess <= FILTERED_EXCESS_HZ2
                                      ? UNFILTERED_SECONDS_PER_HZ
                                      : FILTERED_SECONDS_PER_HZ;
    return std::min(seconds_per_hz * std::sqrt(excess), MAX_PIXELS * pixel_seconds) * rate;
}

double NoiseGauge::level_spread(double rate, double pixel_seconds) const {
    const double excess = m_variance_hz2 - CLEAN_VARIANCE_HZ2;
    if (excess <= FILTERED_EXCESS_HZ2) {
        return 0.0;
    }
    const double samples =
        std::max(averaging_samples(rate, pixel_seconds, false), PIXEL_WINDOW_SHARE * pixel_seconds * rate);
    return (m_deep ? DEEP_SPREAD_SHARE : 1.0) * std::sqrt(excess / samples) * LEVELS_PER_HZ;
}

double NoiseGauge::clip_hz() const {
    return m_deep ? DEEP_CLIP_HZ : CLIP_HZ;
}

double NoiseGauge::edge_kept_hz(double long_hz, double short_hz, double short_samples) const {
    const double excess = std::max(m_variance_hz2 - CLEAN_VARIANCE_HZ2, 1.0);
    const double spread = EDGE_SPREADS * std::sqrt(excess / std::max(short_samples, 1.0));
    const double apart = (long_hz - short_hz) / spread;
    const double long_weight = std::exp(-0.5 * apart * apart);
    return short_hz + long_weight * (long_hz - short_hz);
}

double clipped_mean_hz(const RingRuns<const std::uint16_t>& codes, double limit_hz) {
    const auto count = static_cast<double>(codes.size());
    const double mean = (code_sum_hz(codes.first) + code_sum_hz(codes.second)) / count;
    const double low = mean - limit_hz;
    const double high = mean + limit_hz;
    return (clipped_sum_hz(codes.first, low, high) + clipped_sum_hz(codes.second, low, high)) / count;
}

}  // namespace tessaron::rx
