#include "sstv_rx/decoder/sync/sync_observation.hpp"

#include <algorithm>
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
constexpr std::uint64_t PULSE_PIXEL_LEAD_PS = 24'000'000;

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

WindowStats window_stats(const RingRuns<const std::uint8_t>& runs, std::uint64_t lo) {
    WindowStats stats{0.0f, 0.0f, lo};
    double total = 0.0;
    std::uint64_t k = lo;
    for (std::span<const std::uint8_t> run : {runs.first, runs.second}) {
        for (std::uint8_t code : run) {
            const float v = decode_sync(code);
            total += static_cast<double>(v);
            if (v > stats.peak) {
                stats.peak = v;
                stats.peak_sample = k;
            }
            ++k;
        }
    }
    stats.mean = static_cast<float>(total / static_cast<double>(runs.size()));
    return stats;
}

// The centroid, weighted by how far they rise above `threshold`, of the run of strengths above it
// that holds the peak. Other runs are picture content that the detectors mistake for a little
// sync tone (a Martin line over black), and would pull the centre hundreds of samples away.
std::optional<std::uint64_t> weighted_centre(const RingRuns<const std::uint8_t>& runs, std::uint64_t lo,
                                             float threshold, std::uint64_t peak_sample) {
    double weight = 0.0;
    double moment = 0.0;
    bool holds_peak = false;
    std::uint64_t k = lo;
    for (std::span<const std::uint8_t> run : {runs.first, runs.second}) {
        for (std::uint8_t code : run) {
            const float v = decode_sync(code);
            if (v >= threshold) {
                const float w = v - threshold;
                weight += static_cast<double>(w);
                moment += static_cast<double>(k) * static_cast<double>(w);
                holds_peak = holds_peak || k == peak_sample;
            } else if (holds_peak) {
                break;
            } else {
                weight = 0.0;
                moment = 0.0;
            }
            ++k;
        }
        if (holds_peak && k < lo + runs.size()) {
            break;
        }
    }
    if (!holds_peak || !(weight > 0.0)) {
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
    std::uint64_t below = 0;
    for (std::span<const std::uint16_t> run : {runs->first, runs->second}) {
        for (std::uint16_t code : run) {
            below += static_cast<double>(decode_frequency(code)) < SYNC_CEILING_HZ ? 1u : 0u;
        }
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
    const std::optional<std::uint64_t> located = locate(position).or_else([&] { return locate(*centre); });
    const std::uint64_t pulse = located.value_or(lag_compensated(position, sample_rate, sync_lag_ps));
    float confidence = confidence_of(stats, contrast);
    if (located && stats.peak >= MIN_PEAK) {
        confidence =
            std::max(confidence, tone_confidence(staging, *located, profile.sync_length, sample_rate));
    }
    const std::uint64_t pulse_samples = std::max<std::uint64_t>(
        4, base::saturating_floor<std::uint64_t>(samples_in(profile.sync_length, sample_rate)));
    // The frequencies do not trail the tone as the strengths do: the sites are about the pulse.
    const SiteContrasts sites = site_contrasts(staging, *expected_index, pulse_samples, lo, hi);
    const double lead = samples_in(PULSE_PIXEL_LEAD_PS, sample_rate);
    return SyncObservation{group, stats.peak_sample, pulse, confidence, contrast, sites, -lead};
}

}  // namespace tessaron::rx
