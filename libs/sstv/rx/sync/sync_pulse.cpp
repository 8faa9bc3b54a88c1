/*
 * Finds the centre of a sync pulse by sliding a window one pulse long over the staged frequencies
 * and taking the place where the smoothed mean is lowest. The expected position is first moved
 * earlier by the sync lag, and the search range around it is then cut to the samples the staging
 * holds. Positions are absolute sample numbers, as in the staging, and the result is empty when
 * the range is too short or the lowest mean is not low enough.
 */
#include "sstv/rx/sync/sync_pulse.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/saturating.hpp"
#include "sstv/rx/sync/line_clock.hpp"

namespace tessaron::sstv {
namespace {

// Compared with the mean of the best stretch, not with single samples; a mean of exactly 1,350 Hz
// already counts as no pulse.
constexpr double SYNC_CEILING_HZ = 1350.0;

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// Running sums of the staged frequencies in Hz: sums[k] holds the first k values.
std::vector<double> prefix_sums(const RingRuns<const std::uint16_t>& runs) {
    // The extra leading zero lets sums[i + width] - sums[i] work from i = 0; k runs on across both
    // runs, so a wrapped ring reads as one sequence.
    std::vector<double> sums(runs.size() + 1);
    double total = 0.0;
    std::size_t k = 0;
    for (std::span<const std::uint16_t> run : {runs.first, runs.second}) {
        for (std::uint16_t code : run) {
            total += static_cast<double>(decode_frequency(code));
            sums[++k] = total;
        }
    }
    return sums;
}

}  // namespace

// Clamped at zero before the floor, so a lag longer than the recording so far gives sample 0.
std::uint64_t lag_compensated(std::uint64_t near, std::uint32_t sample_rate, std::uint64_t sync_lag_ps) {
    return base::saturating_floor<std::uint64_t>(
        std::max(0.0, static_cast<double>(near) - samples_in(sync_lag_ps, sample_rate)));
}

std::optional<std::uint64_t> locate_sync_pulse(const SampleStaging& staging, std::uint64_t pulse_length_ps,
                                               std::uint64_t near, std::uint32_t sample_rate,
                                               std::uint64_t sync_lag_ps) {
    if (pulse_length_ps == 0) {
        return std::nullopt;
    }
    const std::uint64_t guess = lag_compensated(near, sample_rate, sync_lag_ps);
    const double pulse = samples_in(pulse_length_ps, sample_rate);
    // At 48 kHz a 9 ms pulse is 432 samples, so half is 650 and the found centre can lie up to 434
    // samples either side of the guess.
    const std::uint64_t half = saturating_add(base::saturating_floor<std::uint64_t>(1.5 * pulse), 2);

    const std::uint64_t lo = std::max(staging.base(), saturating_sub(guess, half));
    const std::uint64_t hi = std::min(staging.end(), saturating_add(guess, half));
    const std::uint64_t stretch = std::max<std::uint64_t>(1, base::saturating_floor<std::uint64_t>(pulse));
    // The order matters: hi - lo would wrap if hi were below lo.
    if (hi <= lo || hi - lo <= stretch) {
        return std::nullopt;
    }
    const auto runs = staging.frequency_runs(lo, hi);
    if (!runs) {
        return std::nullopt;
    }

    // Sums of every stretch of `stretch` samples, then their moving means over ±spread stretches.
    const std::vector<double> sums = prefix_sums(*runs);
    const std::size_t width = static_cast<std::size_t>(stretch);
    const std::size_t count = sums.size() - width;  // hi − lo − stretch + 1
    std::vector<double> stretch_sums(count);
    for (std::size_t i = 0; i < count; ++i) {
        stretch_sums[i] = sums[i + width] - sums[i];
    }
    // At 48 kHz this is 10, so a full window averages 21 neighbouring stretches, which keeps one
    // noisy stretch from winning.
    const std::size_t spread = std::max<std::size_t>(1, sample_rate / 4800);

    std::size_t window_lo = 0;
    std::size_t window_hi = 0;
    double window_sum = 0.0;
    std::size_t best = 0;
    double best_mean = 0.0;
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t want_hi = std::min(count, j + spread + 1);
        for (; window_hi < want_hi; ++window_hi) {
            window_sum += stretch_sums[window_hi];
        }
        const std::size_t want_lo = j > spread ? j - spread : 0;
        for (; window_lo < want_lo; ++window_lo) {
            window_sum -= stretch_sums[window_lo];
        }
        // The window is shorter at both ends of the range, so the divisor is its current size.
        const double mean = window_sum / static_cast<double>(window_hi - window_lo);
        // The strict comparison keeps the earliest of equal means.
        if (j == 0 || mean < best_mean) {
            best = j;
            best_mean = mean;
        }
    }
    if (best_mean / static_cast<double>(stretch) >= SYNC_CEILING_HZ) {
        return std::nullopt;
    }
    // best is where the stretch starts; half a stretch more gives its centre.
    return lo + best + stretch / 2;
}

}  // namespace tessaron::sstv
