#include "sstv_rx/decoder/pixel/noise_gauge.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "sstv_rx/decoder/sync/clock_math.hpp"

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
// In deep noise a pixel is read over a long and a short window weighed by the blur about it, and
// with the clock fitted to the whole train of sync pulses the detail they keep stands where it
// belongs: a window a fifth shorter gains on photographs and costs smooth scenes a little.
constexpr double DEEP_SECONDS_PER_HZ = 1.2e-5;
// The longest window, in pixels of the scan: longer in time in the slow modes.
constexpr double MAX_PIXELS = 48.0;
// Below this much noise beyond a clean pulse's (some 20 dB SNR in 3 kHz; a clean signal 100 Hz
// off tune shows nearly as much) rows are left as decoded: a weak filter would flatten the fine
// detail of a clean picture more than it removes noise.
constexpr double FILTERED_EXCESS_HZ2 = 1000.0;
// The share of a pixel's duration its own window spans.
constexpr double PIXEL_WINDOW_SHARE = 1.0 - 2.0 * PIXEL_WINDOW_TRIM;
constexpr double LEVELS_PER_HZ = 255.0 / 800.0;
// How far a sample may lie from a noisy window's mean before it is clipped: a click's swing. The
// long lag's frequency repeats every 1,600 Hz or so, and deep noise carries a sample across a repeat
// now and then, most often over the top of the band just above white; such a sample is read at
// its repeat nearest the mean, found again so twice, and clipped within the deep reach.
constexpr double CLIP_HZ = 150.0;
constexpr double DEEP_CLIP_HZ = 400.0;
constexpr std::size_t REPEAT_PASSES = 2;
// The variance of the long lag's frequency counts those carried samples too, which overstates the
// spread of a pixel's level by some two.
constexpr double DEEP_SPREAD_SHARE = 0.5;
// The blur about a pixel is what the two means' square difference holds beyond the short mean's
// noise, counted as if its samples were independent. The filter across lines then takes away much
// of that noise but none of the blur, so the weight sets the blur against 0.7 of the noise: measured
// on other encoders' photographs, which gain, and on our own smooth scenes, which lose a little.
constexpr double FILTERED_NOISE_SPREADS = 0.7;
// In deep noise the filter across lines leaves out the rows two away while a pixel's window spans
// this many pixels or fewer, and takes them in full from twice as many.
constexpr double NEAR_ROWS_PIXELS = 6.0;
// The pixels either side of one over which the two means' difference is measured.
constexpr std::size_t BLUR_REACH = 2;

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

// `hz` at its repeat nearest `about`, the two less than a repeat and a half apart; `hz` itself
// when nothing repeats (0).
double nearest_repeat_hz(double hz, double about, double repeat_hz) {
    const double half = repeat_hz / 2.0;
    return hz - about > half ? hz - repeat_hz : about - hz > half ? hz + repeat_hz : hz;
}

double repeat_sum_hz(std::span<const std::uint16_t> codes, double about, double repeat_hz) {
    double sum = 0.0;
    for (const std::uint16_t code : codes) {
        sum += nearest_repeat_hz(code * HZ_PER_CODE, about, repeat_hz);
    }
    return sum;
}

double clipped_sum_hz(std::span<const std::uint16_t> codes, double low, double high, double repeat_hz) {
    const double about = (low + high) / 2.0;
    double sum = 0.0;
    for (const std::uint16_t code : codes) {
        sum += std::clamp(nearest_repeat_hz(code * HZ_PER_CODE, about, repeat_hz), low, high);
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
                                  : deep() ? DEEP_SECONDS_PER_HZ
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
    return (deep() ? DEEP_SPREAD_SHARE : 1.0) * std::sqrt(excess / samples) * LEVELS_PER_HZ;
}

float NoiseGauge::far_row_weight(double rate, double pixel_seconds) const {
    if (!deep()) {
        return 1.0f;
    }
    const double pixels = averaging_samples(rate, pixel_seconds, false) / (pixel_seconds * rate);
    return static_cast<float>(std::clamp((pixels - NEAR_ROWS_PIXELS) / NEAR_ROWS_PIXELS, 0.0, 1.0));
}

double NoiseGauge::clip_hz() const {
    return deep() ? DEEP_CLIP_HZ : CLIP_HZ;
}

void NoiseGauge::keep_edges(std::span<const EdgeRow> rows) const {
    if (rows.empty()) {
        return;
    }
    const double excess = std::max(m_variance_hz2 - CLEAN_VARIANCE_HZ2, 1.0);
    const auto noise_hz2 = [&](const EdgeRow& row) { return excess / std::max(row.short_samples, 1.0); };
    constexpr double FILTERED_SHARE = FILTERED_NOISE_SPREADS * FILTERED_NOISE_SPREADS;
    double mean_noise_hz2 = 0.0;
    for (const EdgeRow& row : rows) {
        mean_noise_hz2 += noise_hz2(row) / static_cast<double>(rows.size());
    }
    const std::size_t width = rows[0].kept_hz.size();
    const auto square_apart = [&](std::size_t j) {
        double squares = 0.0;
        for (const EdgeRow& row : rows) {
            const double apart = row.long_hz[j] - row.short_hz[j];
            squares += apart * apart;
        }
        return squares / static_cast<double>(rows.size());
    };
    // The running sum of the squared differences over the pixels within reach of j.
    double squares = 0.0;
    for (std::size_t k = 0; k < std::min(BLUR_REACH, width); ++k) {
        squares += square_apart(k);
    }
    for (std::size_t j = 0; j < width; ++j) {
        if (j + BLUR_REACH < width) {
            squares += square_apart(j + BLUR_REACH);
        }
        if (j > BLUR_REACH) {
            squares -= square_apart(j - BLUR_REACH - 1);
        }
        const std::size_t first = j >= BLUR_REACH ? j - BLUR_REACH : 0;
        const std::size_t count = std::min(width - 1, j + BLUR_REACH) - first + 1;
        const double blur_hz2 = std::max(squares / static_cast<double>(count) - mean_noise_hz2, 0.0);
        for (const EdgeRow& row : rows) {
            const double filtered_noise_hz2 = FILTERED_SHARE * noise_hz2(row);
            const double long_weight = filtered_noise_hz2 / (filtered_noise_hz2 + blur_hz2);
            row.kept_hz[j] = row.short_hz[j] + long_weight * (row.long_hz[j] - row.short_hz[j]);
        }
    }
}

double clipped_mean_hz(const RingRuns<const std::uint16_t>& codes, double limit_hz, double repeat_hz) {
    const auto count = static_cast<double>(codes.size());
    double mean = (code_sum_hz(codes.first) + code_sum_hz(codes.second)) / count;
    for (std::size_t pass = 0; repeat_hz > 0.0 && pass < REPEAT_PASSES; ++pass) {
        mean = (repeat_sum_hz(codes.first, mean, repeat_hz) + repeat_sum_hz(codes.second, mean, repeat_hz)) /
               count;
    }
    const double low = mean - limit_hz;
    const double high = mean + limit_hz;
    return (clipped_sum_hz(codes.first, low, high, repeat_hz) +
            clipped_sum_hz(codes.second, low, high, repeat_hz)) /
           count;
}

}  // namespace tessaron::rx
