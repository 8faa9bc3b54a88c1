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
// A clean pulse shows the discriminator's own ripple on the sync tone (a few Hz² at any rate);
// beyond it this room, and below that a pixel keeps its own window. The room lies below the noise of
// 20 dB SNR, which a longer window already reads better.
constexpr double CLEAN_ROOM_HZ2 = 100.0;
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
constexpr std::size_t LANES = 16;
// Short enough a stretch for every 16-bit lane's sum of bytes (ByteSums) to stay within its range.
constexpr std::size_t COUNTED_STRETCH = LANES * 256;

// A code bound, clamped to the codes.
[[gnu::always_inline]] inline std::int32_t clamped_code(double code) {
    return static_cast<std::int32_t>(std::clamp(code, 0.0, LAST_CODE));
}

// The first code whose frequency lies above `hz`.
[[gnu::always_inline]] inline std::int32_t first_code_above(double hz) {
    return clamped_code(std::floor(hz * CODES_PER_HZ) + 1.0);
}

// The first code whose frequency does not lie below `hz`.
[[gnu::always_inline]] inline std::int32_t first_code_from(double hz) {
    return clamped_code(std::ceil(hz * CODES_PER_HZ));
}

// The lane of a code bound, offset.
[[gnu::always_inline]] inline Lanes bound_lanes(std::int32_t code) {
    return Lanes{} + static_cast<std::int16_t>(code - CODE_OFFSET);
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
        const Lanes index{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        const auto left = static_cast<std::int16_t>(end - at);
        const auto counted = static_cast<std::int16_t>(LANES - (end - at));
        if (at < end && end >= LANES) {
            // The last LANES codes, those counted already masked off: no copy of the rest.
            Codes rest;
            std::memcpy(&rest, codes.data() + end - LANES, sizeof rest);
            count(rest, reinterpret_cast<Lanes>(rest ^ CODE_OFFSET), index >= counted);
        } else if (at < end) {
            Codes rest{};
            std::memcpy(&rest, codes.data() + at, (end - at) * sizeof(std::uint16_t));
            count(rest, reinterpret_cast<Lanes>(rest ^ CODE_OFFSET), index < left);
        }
        stretch_done();
    }
}

template <typename Vector>
[[gnu::always_inline]] inline std::int64_t lane_sum(Vector lanes) {
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < sizeof lanes / sizeof lanes[0]; ++k) {
        sum += lanes[k];
    }
    return sum;
}

// A sum of codes as the sums of their high and of their low bytes, each in 16-bit lanes: cheaper
// than widening every code to 32 bits, and exact for a stretch of codes.
struct ByteSums {
    Codes high{};
    Codes low{};

    void add(Codes codes) {
        high += codes >> 8;
        low += codes & 0xff;
    }
    std::uint64_t total() const { return static_cast<std::uint64_t>(256 * lane_sum(high) + lane_sum(low)); }
};

// The sum of the codes and the lowest and highest of them.
struct CodeSpan {
    std::uint64_t sum = 0;
    std::int32_t lowest = 0;
    std::int32_t highest = 0;
};

[[gnu::always_inline]] inline CodeSpan code_span(const RingRuns<const std::uint16_t>& codes) {
    std::uint64_t sum = 0;
    const Lanes top = Lanes{} + INT16_MAX;
    const Lanes bottom = Lanes{} + INT16_MIN;
    Lanes lowest = top;
    Lanes highest = bottom;
    for (const std::span<const std::uint16_t> run : {codes.first, codes.second}) {
        ByteSums lanes;
        for_each_lanes(
            run,
            [&](Codes raw, Lanes c, Lanes valid) {
                lanes.add(raw & reinterpret_cast<Codes>(valid));
                const Lanes low_side = select(valid, c, top);
                const Lanes high_side = select(valid, c, bottom);
                lowest = low_side < lowest ? low_side : lowest;
                highest = high_side > highest ? high_side : highest;
            },
            [&] {
                sum += lanes.total();
                lanes = ByteSums{};
            });
    }
    CodeSpan span{sum, INT16_MAX, INT16_MIN};
    for (std::size_t k = 0; k < LANES; ++k) {
        span.lowest = std::min<std::int32_t>(span.lowest, lowest[k]);
        span.highest = std::max<std::int32_t>(span.highest, highest[k]);
    }
    span.lowest += CODE_OFFSET;
    span.highest += CODE_OFFSET;
    return span;
}

// Codes from `minus_from` on are read a repeat lower, those below `plus_below` a repeat higher.
struct RepeatBounds {
    std::int32_t minus_from;
    std::int32_t plus_below;

    // Whether no code of `span` is read at another repeat.
    bool hold(const CodeSpan& span) const { return span.lowest >= plus_below && span.highest < minus_from; }
};

[[gnu::always_inline]] inline RepeatBounds repeat_bounds(double about, double repeat_hz) {
    return {first_code_above(about + repeat_hz / 2.0), first_code_from(about - repeat_hz / 2.0)};
}

// The repeats the codes read at their repeat nearest `about` gain over the codes themselves.
[[gnu::always_inline]] inline std::int64_t repeats_added(const RingRuns<const std::uint16_t>& codes,
                                                         const RepeatBounds& bounds) {
    const Lanes minus_from = bound_lanes(bounds.minus_from);
    const Lanes plus_below = bound_lanes(bounds.plus_below);
    std::int64_t repeats = 0;
    for (const std::span<const std::uint16_t> run : {codes.first, codes.second}) {
        Lanes lanes{};
        for_each_lanes(
            run,
            [&](Codes, Lanes c, Lanes valid) {
                // A comparison that holds gives −1.
                lanes += ((c >= minus_from) - (c < plus_below)) & valid;
            },
            [&] {
                repeats += lane_sum(lanes);
                lanes = Lanes{};
            });
    }
    return repeats;
}

// The clipped sum as counts: the codes kept as they are, the repeats added to them or taken off,
// and how many were clipped to either bound.
struct ClippedCounts {
    std::uint64_t kept_codes = 0;
    std::int64_t repeats = 0;
    std::int64_t clipped_low = 0;
    std::int64_t clipped_high = 0;
};

// The counts of the codes, each read at its repeat nearest `about` (with `Repeats`, else as they
// are) and clipped to low … high.
template <bool Repeats>
[[gnu::always_inline]] inline ClippedCounts clipped_counts(const RingRuns<const std::uint16_t>& codes,
                                                           const RepeatBounds& repeat, double repeat_hz,
                                                           double low, double high) {
    const Lanes minus_from = bound_lanes(repeat.minus_from);
    const Lanes plus_below = bound_lanes(repeat.plus_below);
    // Below which code a code is clipped to the low bound and from which on to the high one, read
    // as it is, a repeat lower and a repeat higher.
    const Lanes low_below[3] = {bound_lanes(first_code_from(low)),
                                bound_lanes(first_code_from(low + repeat_hz)),
                                bound_lanes(first_code_from(low - repeat_hz))};
    const Lanes high_from[3] = {bound_lanes(first_code_above(high)),
                                bound_lanes(first_code_above(high + repeat_hz)),
                                bound_lanes(first_code_above(high - repeat_hz))};
    ClippedCounts counts;
    for (const std::span<const std::uint16_t> run : {codes.first, codes.second}) {
        ByteSums kept;
        Lanes added{};
        Lanes lows{};
        Lanes highs{};
        for_each_lanes(
            run,
            [&](Codes raw, Lanes c, Lanes valid) {
                Lanes is_low;
                Lanes is_high;
                if constexpr (Repeats) {
                    const Lanes minus = c >= minus_from;
                    const Lanes plus = c < plus_below;
                    is_low =
                        (c < select(plus, low_below[2], select(minus, low_below[1], low_below[0]))) & valid;
                    is_high =
                        (c >= select(plus, high_from[2], select(minus, high_from[1], high_from[0]))) & valid;
                    added += ~(is_low | is_high) & valid & (minus - plus);
                } else {
                    is_low = (c < low_below[0]) & valid;
                    is_high = (c >= high_from[0]) & valid;
                }
                const Lanes inside = ~(is_low | is_high) & valid;
                kept.add(raw & reinterpret_cast<Codes>(inside));
                lows -= is_low;
                highs -= is_high;
            },
            [&] {
                counts.kept_codes += kept.total();
                counts.repeats += lane_sum(added);
                counts.clipped_low += lane_sum(lows);
                counts.clipped_high += lane_sum(highs);
                kept = ByteSums{};
                added = lows = highs = Lanes{};
            });
    }
    return counts;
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

// Most windows hold no code far enough from their mean to be read at another repeat, and about
// half none to clip: the lowest and highest codes, found with the sum, tell so and spare those
// passes. A pass spared gives the counts it would (none), so the mean is the same to the bit.
TESSARON_TARGET_CLONES("avx2", "default")
double clipped_mean_hz(const RingRuns<const std::uint16_t>& codes, double limit_hz, double repeat_hz) {
    const auto count = static_cast<double>(codes.size());
    const CodeSpan span = code_span(codes);
    const double code_sum_hz = static_cast<double>(span.sum) * HZ_PER_CODE;
    double mean = code_sum_hz / count;
    for (std::size_t pass = 0; repeat_hz > 0.0 && pass < REPEAT_PASSES; ++pass) {
        const RepeatBounds bounds = repeat_bounds(mean, repeat_hz);
        // Without a repeat the mean stands, and so would every later pass's bounds.
        const std::int64_t repeats = bounds.hold(span) ? 0 : repeats_added(codes, bounds);
        if (repeats == 0) {
            mean = code_sum_hz / count;
            break;
        }
        mean = (code_sum_hz + static_cast<double>(repeats) * repeat_hz) / count;
    }
    const double low = mean - limit_hz;
    const double high = mean + limit_hz;
    const RepeatBounds repeat = repeat_bounds(mean, repeat_hz);
    ClippedCounts counts;
    if (repeat_hz > 0.0 && !repeat.hold(span)) {
        counts = clipped_counts<true>(codes, repeat, repeat_hz, low, high);
    } else if (span.lowest < first_code_from(low) || span.highest >= first_code_above(high)) {
        counts = clipped_counts<false>(codes, repeat, repeat_hz, low, high);
    } else {
        counts.kept_codes = span.sum;
    }
    return (static_cast<double>(counts.kept_codes) * HZ_PER_CODE +
            static_cast<double>(counts.repeats) * repeat_hz + static_cast<double>(counts.clipped_low) * low +
            static_cast<double>(counts.clipped_high) * high) /
           count;
}

}  // namespace tessaron::rx
