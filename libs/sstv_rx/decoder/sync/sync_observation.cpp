#include "sstv_rx/decoder/sync/sync_observation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/saturating.hpp"
#include "base/uint128.hpp"
#include "sstv_rx/decoder/sync/sync_pulse.hpp"

namespace tessaron::rx {
namespace {

constexpr double TWO_POW_64 = 18446744073709551616.0;
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr float MIN_PEAK = 0.35f;
constexpr double BLACK_HZ = 1500.0;
constexpr double PLAIN_SYNC_HZ = 1250.0;
// Where the pixels read best lies this much before the clock the located pulses give.
constexpr std::uint64_t PULSE_PIXEL_LEAD_PS = 14'000'000;

// A finite, non-negative position up to 2^64.
bool valid_position(double position) {
    return std::isfinite(position) && position >= 0.0 && position <= TWO_POW_64;
}

// ⌊position⌋ when it fits 64 bits.
std::optional<std::uint64_t> floor_index(double position) {
    const double floored = std::floor(position);
    if (floored >= TWO_POW_64) {
        return std::nullopt;
    }
    return base::saturating_truncate<std::uint64_t>(floored);
}

std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
    if (b > U64_MAX - a) {
        return std::nullopt;
    }
    return a + b;
}

// The staged sync strengths of the window, in 32-bit floats as the detector gives them.
struct WindowStats {
    float mean = 0.0f;
    float peak = 0.0f;
    std::uint64_t peak_sample = 0;
};

// Each sync code's strength, as decode_sync gives it, in double.
constexpr std::array<double, 256> SYNC_STRENGTHS = [] {
    std::array<double, 256> strengths{};
    for (std::size_t code = 0; code < strengths.size(); ++code) {
        strengths[code] = static_cast<double>(decode_sync(static_cast<std::uint8_t>(code)));
    }
    return strengths;
}();

// The code of the window's `index`th sample.
std::uint8_t code_at(const RingRuns<const std::uint8_t>& runs, std::size_t index) {
    return index < runs.first.size() ? runs.first[index] : runs.second[index - runs.first.size()];
}

// A strength is 0 or a float of at least 1/255, so a whole multiple of 2^-31, and below 1: the
// sums of a window of under 2^21 of them need under 53 bits and are exact in double whatever the
// order. Four sums run side by side, so that the additions do not wait on one another. The peak is
// the first of the highest codes, whose strength is the highest.
WindowStats window_stats(const RingRuns<const std::uint8_t>& runs, std::uint64_t lo) {
    std::array<double, 4> sums{};
    std::uint8_t top = 0;
    for (std::span<const std::uint8_t> run : {runs.first, runs.second}) {
        std::size_t k = 0;
        for (; k + sums.size() <= run.size(); k += sums.size()) {
            for (std::size_t lane = 0; lane < sums.size(); ++lane) {
                sums[lane] += SYNC_STRENGTHS[run[k + lane]];
            }
        }
        for (; k < run.size(); ++k) {
            sums[0] += SYNC_STRENGTHS[run[k]];
        }
        if (!run.empty()) {
            top = std::max(top, std::ranges::max(run));
        }
    }
    std::size_t peak_index = 0;
    while (code_at(runs, peak_index) != top) {
        ++peak_index;
    }
    const double total = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    return {static_cast<float>(total / static_cast<double>(runs.size())), decode_sync(top), lo + peak_index};
}

// The centroid, weighted by how far they rise above `threshold`, of the run of strengths above it
// that holds the peak. Other runs are picture content that the detectors mistake for a little
// sync tone (a Martin line over black), and would pull the centre hundreds of samples away.
std::optional<std::uint64_t> weighted_centre(const RingRuns<const std::uint8_t>& runs, std::uint64_t lo,
                                             float threshold, std::uint64_t peak_sample) {
    const auto above = [&](std::size_t index) { return decode_sync(code_at(runs, index)) >= threshold; };
    std::size_t begin = static_cast<std::size_t>(peak_sample - lo);
    if (!above(begin)) {
        return std::nullopt;
    }
    while (begin > 0 && above(begin - 1)) {
        --begin;
    }
    double weight = 0.0;
    double moment = 0.0;
    for (std::size_t index = begin; index < runs.size() && above(index); ++index) {
        const float w = decode_sync(code_at(runs, index)) - threshold;
        weight += static_cast<double>(w);
        moment += static_cast<double>(lo + index) * static_cast<double>(w);
    }
    if (!(weight > 0.0)) {
        return std::nullopt;
    }
    return base::saturating_floor<std::uint64_t>(moment / weight + 0.5);
}

float confidence_of(const WindowStats& stats, float contrast) {
    if (stats.peak < MIN_PEAK || contrast < 0.2f) {
        return 0.0f;
    }
    return std::min(1.0f, contrast / std::max(1.0f - stats.mean, 0.001f));
}

// How plainly the demodulated frequency shows the sync tone over the located pulse: 1 at 1,250 Hz
// and below, 0 at the 1,500 Hz of black. Over a picture near black the detectors' strength rises
// by little more than 0.1 for a Martin pulse of under 5 ms, while no picture tone lies below
// 1,500 Hz; the strength must still peak at 0.35.
float tone_confidence(const SampleStaging& staging, std::uint64_t pulse, std::uint64_t pulse_length_ps,
                      std::uint32_t sample_rate) {
    const std::uint64_t length = std::max<std::uint64_t>(
        1, base::saturating_floor<std::uint64_t>(samples_in(pulse_length_ps, sample_rate)));
    const std::uint64_t first = pulse > length / 2 ? pulse - length / 2 : 0;
    const std::optional<double> sum = staging.frequency_sum_hz(first, first + length);
    if (!sum) {
        return 0.0f;
    }
    const double mean_hz = *sum / static_cast<double>(length);
    return static_cast<float>(std::clamp((BLACK_HZ - mean_hz) / (BLACK_HZ - PLAIN_SYNC_HZ), 0.0, 1.0));
}

// The share of the staged frequencies from `first` to `end` below SYNC_CEILING_HZ, or none
// when they are not all staged.
std::optional<float> share_below_picture(const SampleStaging& staging, std::uint64_t first,
                                         std::uint64_t end) {
    if (end <= first || first < staging.base() || end > staging.end()) {
        return std::nullopt;
    }
    const auto runs = staging.frequency_runs(first, end);
    if (!runs) {
        return std::nullopt;
    }
    // Codes are whole sixteenths of a hertz: the count compares codes, a vector at a time.
    constexpr auto FIRST_ABOVE = static_cast<std::uint16_t>(SYNC_CEILING_HZ * 16.0);
    static_assert(decode_frequency(FIRST_ABOVE) == SYNC_CEILING_HZ &&
                  decode_frequency(FIRST_ABOVE - 1) < SYNC_CEILING_HZ);
    std::uint64_t below = 0;
    for (std::span<const std::uint16_t> run : {runs->first, runs->second}) {
        below += static_cast<std::uint64_t>(
            std::ranges::count_if(run, [](std::uint16_t code) { return code < FIRST_ABOVE; }));
    }
    return static_cast<float>(static_cast<double>(below) / static_cast<double>(end - first));
}

// SyncObservation::site_contrasts about `centre` against the window from `lo` to `hi`, 0 where a
// site is not staged.
SiteContrasts site_contrasts(const SampleStaging& staging, std::uint64_t centre, std::uint64_t pulse_samples,
                             std::uint64_t lo, std::uint64_t hi) {
    SiteContrasts contrasts{};
    const std::optional<float> window = share_below_picture(staging, lo, hi);
    if (!window || centre < pulse_samples) {
        return contrasts;
    }
    for (std::size_t k = 0; k < contrasts.size(); ++k) {
        const std::uint64_t first = centre - pulse_samples + k * (pulse_samples / 4);
        contrasts[k] = share_below_picture(staging, first, first + pulse_samples).value_or(*window) - *window;
    }
    return contrasts;
}

}  // namespace

std::optional<SyncObservation> observe_line_sync(const SampleStaging& staging,
                                                 const sstv::RxRasterProfile& profile, std::uint64_t group,
                                                 std::uint32_t sample_rate, std::uint64_t sync_lag_ps,
                                                 const LineClock& clock) {
    const base::Uint128 time =
        static_cast<base::Uint128>(group) * profile.line_period_ps + profile.sync_centre;
    if (time > U64_MAX) {
        return std::nullopt;
    }
    const double expected = clock.start + samples_in(static_cast<std::uint64_t>(time), clock.rate);
    if (!valid_position(expected)) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> expected_index = floor_index(expected);
    if (!expected_index) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> centre = checked_add(
        *expected_index, base::saturating_round<std::uint64_t>(samples_in(sync_lag_ps, sample_rate)));
    if (!centre) {
        return std::nullopt;
    }

    const double group_samples = samples_in(profile.line_period_ps, clock.rate);
    if (!valid_position(group_samples)) {
        return std::nullopt;
    }
    const std::uint64_t whole = base::saturating_ceil<std::uint64_t>(group_samples);
    const std::uint64_t half = std::max<std::uint64_t>(2, whole / 2 + whole % 2);

    const std::uint64_t lo = std::max(staging.base(), *centre > half ? *centre - half : 0);
    const std::uint64_t above = checked_add(*centre, half)
                                    .and_then([](std::uint64_t x) { return checked_add(x, 1); })
                                    .value_or(U64_MAX);
    const std::uint64_t hi = std::min(staging.end(), above);
    if (hi <= lo || hi - lo <= 2) {
        return std::nullopt;
    }
    const auto runs = staging.sync_runs(lo, hi);
    if (!runs) {
        return std::nullopt;
    }

    const WindowStats stats = window_stats(*runs, lo);
    const float contrast = std::max(stats.peak - stats.mean, 0.0f);
    const float threshold = stats.mean + 0.5f * contrast;
    const std::uint64_t position =
        weighted_centre(*runs, lo, threshold, stats.peak_sample).value_or(stats.peak_sample);
    // Where the strength's centre leads to no pulse (its run stretched by picture content), the
    // pulse is looked for where the clock expects it.
    const auto locate = [&](std::uint64_t near) {
        return locate_sync_pulse(staging, profile.sync_length, near, sample_rate, sync_lag_ps);
    };
    const std::optional<LocatedPulse> located = locate(position).or_else([&] { return locate(*centre); });
    const std::uint64_t pulse =
        located ? located->sample : lag_compensated(position, sample_rate, sync_lag_ps);
    float confidence = confidence_of(stats, contrast);
    if (located && stats.peak >= MIN_PEAK) {
        confidence =
            std::max(confidence, tone_confidence(staging, located->sample, profile.sync_length, sample_rate));
    }
    const std::uint64_t pulse_samples = std::max<std::uint64_t>(
        4, base::saturating_floor<std::uint64_t>(samples_in(profile.sync_length, sample_rate)));
    // The frequencies do not trail the tone as the strengths do: the sites are about the pulse.
    const SiteContrasts sites = site_contrasts(staging, *expected_index, pulse_samples, lo, hi);
    const double lead = samples_in(PULSE_PIXEL_LEAD_PS, sample_rate);
    return SyncObservation{group,
                           stats.peak_sample,
                           pulse,
                           confidence,
                           contrast,
                           sites,
                           (located ? located->fraction : 0.0) - lead};
}

}  // namespace tessaron::rx
