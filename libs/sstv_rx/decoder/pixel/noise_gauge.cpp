#include "sstv_rx/decoder/pixel/noise_gauge.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/target_clones.hpp"
#include "sstv_rx/decoder/sync/clock_math.hpp"
#include "sstv_rx/front_end/demodulator/discriminator.hpp"

namespace tessaron::rx {
namespace {

constexpr double HZ_PER_CODE = 0.0625;
constexpr std::size_t MIN_OBSERVED = 8;
// A new pulse weighs an eighth: the noise of a fading signal is followed within a few lines.
constexpr double SMOOTHING = 0.125;
// A clean pulse shows the discriminator's own ripple on the sync tone, which differs with the rate
// (some 700 Hz² at 48,000 Hz, 200 Hz² at 11,025 Hz); beyond it this room, and below that a pixel
// keeps its own window. A floor fixed at 48 kHz's would read the same noise as less at the lower
// rates, and leave it unfiltered up to some 18 dB SNR.
constexpr double CLEAN_ROOM_HZ2 = 290.0;
constexpr double SYNC_HZ = 1200.0;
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

// Codes are whole sixteenths of a hertz, so every comparison of a code's frequency with a bound is
// one of the code with a whole number, and a clipped sum is exact as counts: the sum of the codes
// kept as they are, the repeats added to them or taken off, and how many were clipped to either
// bound. The counts run on sixteen codes at a time without a branch: one AVX2 register, or two SSE2
// ones on the baseline; the counting functions are cloned for AVX2 and chosen at run time.
constexpr double CODES_PER_HZ = 1.0 / HZ_PER_CODE;
// SSE2 compares signed 16-bit lanes only: codes and bounds are compared offset by 32,768. A bound
// past the last code stands on it, so a code of 65,535 (4,096 Hz, above anything the front end
// gives) is not told apart from one of 65,534.
constexpr double LAST_CODE = 65535.0;
constexpr std::uint16_t CODE_OFFSET = 32768;

// The lanes stay inside this file's inlined helpers and clones, so no call passes one in an ABI
// that depends on the clone.
#pragma GCC diagnostic ignored "-Wpsabi"
using Codes = std::uint16_t __attribute__((vector_size(32)));
using Lanes = std::int16_t __attribute__((vector_size(32)));
using Wide = std::uint32_t __attribute__((vector_size(32)));
constexpr std::size_t LANES = 16;
// Short enough a stretch for every 16-bit lane's count to stay within its range.
constexpr std::size_t COUNTED_STRETCH = LANES * 32768 / 2;

// The lane of a code bound, offset.
[[gnu::always_inline]] inline Lanes bound_lanes(double code) {
    const auto offset = static_cast<std::int32_t>(std::clamp(code, 0.0, LAST_CODE)) - CODE_OFFSET;
    return Lanes{} + static_cast<std::int16_t>(offset);
}

// The first code whose frequency lies above `hz`.
[[gnu::always_inline]] inline Lanes first_code_above(double hz) {
    return bound_lanes(std::floor(hz * CODES_PER_HZ) + 1.0);
}

// The first code whose frequency does not lie below `hz`.
[[gnu::always_inline]] inline Lanes first_code_from(double hz) {
    return bound_lanes(std::ceil(hz * CODES_PER_HZ));
}

// Each lane of `when_set` where `mask` is set (all ones), else of `otherwise`.
[[gnu::always_inline]] inline Lanes select(Lanes mask, Lanes when_set, Lanes otherwise) {
    return (mask & when_set) | (~mask & otherwise);
}

// Calls `count` with each LANES codes of `codes` as lanes (raw and offset) and the mask of the
// lanes that hold one, a stretch at a time, and `stretch_done` after each stretch.
template <typename Count, typename Done>
[[gnu::always_inline]] inline void for_each_lanes(std::span<const std::uint16_t> codes, Count count,
                                                  Done stretch_done) {
    for (std::size_t stretch = 0; stretch < codes.size(); stretch += COUNTED_STRETCH) {
        const std::size_t end = std::min(codes.size(), stretch + COUNTED_STRETCH);
        std::size_t at = stretch;
        for (; at + LANES <= end; at += LANES) {
            Codes lanes;
            std::memcpy(&lanes, codes.data() + at, sizeof lanes);
            count(lanes, reinterpret_cast<Lanes>(lanes ^ CODE_OFFSET), Lanes{} - 1);
        }
        if (at < end) {
            Codes rest{};
            std::memcpy(&rest, codes.data() + at, (end - at) * sizeof(std::uint16_t));
            const Lanes index{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
            count(rest, reinterpret_cast<Lanes>(rest ^ CODE_OFFSET),
                  index < static_cast<std::int16_t>(end - at));
        }
        stretch_done();
    }
}

// The sum of the codes' `kept` lanes (zero elsewhere), in 32-bit lanes.
[[gnu::always_inline]] inline Wide widened_sum(Codes kept) {
    return __builtin_convertvector(__builtin_shufflevector(kept, kept, 0, 1, 2, 3, 4, 5, 6, 7), Wide) +
           __builtin_convertvector(__builtin_shufflevector(kept, kept, 8, 9, 10, 11, 12, 13, 14, 15), Wide);
}

template <typename Vector>
[[gnu::always_inline]] inline std::int64_t lane_sum(Vector lanes) {
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < sizeof lanes / sizeof lanes[0]; ++k) {
        sum += lanes[k];
    }
    return sum;
}

TESSARON_TARGET_CLONES("avx2", "default") std::uint64_t code_sum(const RingRuns<const std::uint16_t>& codes) {
    std::uint64_t sum = 0;
    for (const std::span<const std::uint16_t> run : {codes.first, codes.second}) {
        Wide lanes{};
        for_each_lanes(
            run,
            [&](Codes raw, Lanes, Lanes valid) {
                lanes += widened_sum(raw & reinterpret_cast<Codes>(valid));
            },
            [&] {
                sum += static_cast<std::uint64_t>(lane_sum(lanes));
                lanes = Wide{};
            });
    }
    return sum;
}

// Codes from `minus_from` on are read a repeat lower, those below `plus_below` a repeat higher.
struct RepeatBounds {
    Lanes minus_from;
    Lanes plus_below;
};

[[gnu::always_inline]] inline RepeatBounds repeat_bounds(double about, double repeat_hz) {
    return {first_code_above(about + repeat_hz / 2.0), first_code_from(about - repeat_hz / 2.0)};
}

// The repeats the codes read at their repeat nearest `about` gain over the codes themselves.
TESSARON_TARGET_CLONES("avx2", "default")
std::int64_t repeats_added(const RingRuns<const std::uint16_t>& codes, const RepeatBounds& bounds) {
    std::int64_t repeats = 0;
    for (const std::span<const std::uint16_t> run : {codes.first, codes.second}) {
        Lanes lanes{};
        for_each_lanes(
            run,
            [&](Codes, Lanes c, Lanes valid) {
                // A comparison that holds gives −1.
                lanes += ((c >= bounds.minus_from) - (c < bounds.plus_below)) & valid;
            },
            [&] {
                repeats += lane_sum(lanes);
                lanes = Lanes{};
            });
    }
    return repeats;
}

// The sum in Hz of the codes, each read at its repeat nearest `about` (as it is when nothing
// repeats: `repeat_hz` 0) and clipped to low … high.
TESSARON_TARGET_CLONES("avx2", "default")
double clipped_sum_hz(const RingRuns<const std::uint16_t>& codes, double about, double repeat_hz, double low,
                      double high) {
    const RepeatBounds repeat = repeat_bounds(about, repeat_hz);
    // Below which code a code is clipped to the low bound and from which on to the high one, read
    // as it is, a repeat lower and a repeat higher.
    const Lanes low_below[3] = {first_code_from(low), first_code_from(low + repeat_hz),
                                first_code_from(low - repeat_hz)};
    const Lanes high_from[3] = {first_code_above(high), first_code_above(high + repeat_hz),
                                first_code_above(high - repeat_hz)};
    std::uint64_t kept_codes = 0;
    std::int64_t repeats = 0;
    std::int64_t clipped_low = 0;
    std::int64_t clipped_high = 0;
    for (const std::span<const std::uint16_t> run : {codes.first, codes.second}) {
        Wide kept{};
        Lanes added{};
        Lanes lows{};
        Lanes highs{};
        for_each_lanes(
            run,
            [&](Codes raw, Lanes c, Lanes valid) {
                const Lanes minus = c >= repeat.minus_from;
                const Lanes plus = c < repeat.plus_below;
                const Lanes is_low =
                    (c < select(plus, low_below[2], select(minus, low_below[1], low_below[0]))) & valid;
                const Lanes is_high =
                    (c >= select(plus, high_from[2], select(minus, high_from[1], high_from[0]))) & valid;
                const Lanes inside = ~(is_low | is_high) & valid;
                kept += widened_sum(raw & reinterpret_cast<Codes>(inside));
                added += inside & (minus - plus);
                lows -= is_low;
                highs -= is_high;
            },
            [&] {
                kept_codes += static_cast<std::uint64_t>(lane_sum(kept));
                repeats += lane_sum(added);
                clipped_low += lane_sum(lows);
                clipped_high += lane_sum(highs);
                kept = Wide{};
                added = lows = highs = Lanes{};
            });
    }
    return static_cast<double>(kept_codes) * HZ_PER_CODE + static_cast<double>(repeats) * repeat_hz +
           static_cast<double>(clipped_low) * low + static_cast<double>(clipped_high) * high;
}

}  // namespace

void NoiseGauge::observe(const RingRuns<const std::uint16_t>& codes, double rate) {
    const std::size_t count = codes.size();
    if (count < MIN_OBSERVED) {
        return;
    }
    if (!m_observed) {
        m_clean_hz2 = tone_ripple_variance_hz2(rate, SYNC_HZ) + CLEAN_ROOM_HZ2;
    }
    const Moments m = moments(codes.second, moments(codes.first, {}));
    const double mean = m.sum / static_cast<double>(count);
    const double variance = std::max(m.squares / static_cast<double>(count) - mean * mean, 0.0);
    m_variance_hz2 = m_observed ? m_variance_hz2 + SMOOTHING * (variance - m_variance_hz2) : variance;
    m_observed = true;
}

double NoiseGauge::averaging_samples(double rate, double pixel_seconds, bool colour_difference) const {
    const double excess = m_variance_hz2 - m_clean_hz2;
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
    const double excess = m_variance_hz2 - m_clean_hz2;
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
    const double excess = std::max(m_variance_hz2 - m_clean_hz2, 1.0);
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
    const double code_sum_hz = static_cast<double>(code_sum(codes)) * HZ_PER_CODE;
    double mean = code_sum_hz / count;
    for (std::size_t pass = 0; repeat_hz > 0.0 && pass < REPEAT_PASSES; ++pass) {
        const auto repeats = static_cast<double>(repeats_added(codes, repeat_bounds(mean, repeat_hz)));
        mean = (code_sum_hz + repeats * repeat_hz) / count;
    }
    return clipped_sum_hz(codes, mean, repeat_hz, mean - limit_hz, mean + limit_hz) / count;
}

}  // namespace tessaron::rx
