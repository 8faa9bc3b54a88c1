#include "sstv_rx/decoder/sync/sync_pulse.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "base/saturating.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint64_t STEP_REACH_PS = 250'000'000;  // how far the lowest stretch may lean

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// Running sums of the staged frequencies in Hz: sums[k] holds the first k values.
std::vector<double> prefix_sums(const RingRuns<const std::uint16_t>& runs) {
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

// Every pulse ends in a step up to a porch of PORCH_HZ. The demodulated frequency glides through
// the step symmetrically, so it crosses the middle between the pulse's level and the porch's at
// the step itself, whatever came before the pulse. The step is where the most samples lie on the
// right side of that middle within `reach` samples either way, which noise barely moves.
struct PorchStep {
    const std::vector<double>& sums;  // prefix sums of the window's frequencies
    std::size_t reach;                // samples searched and compared either side of the step

    // The step near `expected` (indices into the window), or none when the window is too short or
    // no step there puts three quarters of the samples either side on their side of the middle.
    std::optional<std::size_t> near(std::size_t expected, double pulse_hz) const {
        const std::size_t values = sums.size() - 1;
        if (expected < 2 * reach || expected + 2 * reach > values) {
            return std::nullopt;
        }
        const double middle = (pulse_hz + PORCH_HZ) / 2.0;
        // below[i]: how many of the values from expected − 2 × reach on, up to i of them, lie below.
        const std::size_t first = expected - 2 * reach;
        std::vector<std::size_t> below(4 * reach + 1, 0);
        for (std::size_t i = 0; i < 4 * reach; ++i) {
            const double value = sums[first + i + 1] - sums[first + i];
            below[i + 1] = below[i] + (value < middle ? 1 : 0);
        }
        std::size_t best = 0;
        std::size_t best_score = 3 * reach / 2;
        for (std::size_t k = reach; k <= 3 * reach; ++k) {
            const std::size_t score = (below[k] - below[k - reach]) + reach - (below[k + reach] - below[k]);
            if (score > best_score || (best == 0 && score == best_score)) {
                best = k;
                best_score = score;
            }
        }
        if (best == 0) {
            return std::nullopt;
        }
        return first + best;
    }

    // Where the frequency crosses the middle just before the step at `edge`, to a fraction of a
    // sample: a line seldom lasts a whole number of samples, so whole-sample pulses would place
    // each mode's clock off by its own fraction, at each rate another. Halfway into the sample
    // before the edge when noise leaves the two sides of it on the same side of the middle.
    double crossing(std::size_t edge, double pulse_hz) const {
        const double middle = (pulse_hz + PORCH_HZ) / 2.0;
        const double before = sums[edge] - sums[edge - 1];
        const double after = sums[edge + 1] - sums[edge];
        const auto at = static_cast<double>(edge);
        if (!(before < middle && middle <= after)) {
            return at - 0.5;
        }
        return at - 1.0 + (middle - before) / (after - before);
    }

    static constexpr double PORCH_HZ = 1500.0;
};

}  // namespace

std::uint64_t lag_compensated(std::uint64_t near, std::uint32_t sample_rate, std::uint64_t sync_lag_ps) {
    return base::saturating_floor<std::uint64_t>(
        std::max(0.0, static_cast<double>(near) - samples_in(sync_lag_ps, sample_rate)));
}

std::optional<LocatedPulse> locate_sync_pulse(const SampleStaging& staging, std::uint64_t pulse_length_ps,
                                              std::uint64_t near, std::uint32_t sample_rate,
                                              std::uint64_t sync_lag_ps) {
    if (pulse_length_ps == 0) {
        return std::nullopt;
    }
    const std::uint64_t guess = lag_compensated(near, sample_rate, sync_lag_ps);
    const double pulse = samples_in(pulse_length_ps, sample_rate);
    const std::uint64_t half = saturating_add(base::saturating_floor<std::uint64_t>(1.5 * pulse), 2);

    const std::uint64_t lo = std::max(staging.base(), saturating_sub(guess, half));
    const std::uint64_t hi = std::min(staging.end(), saturating_add(guess, half));
    const std::uint64_t stretch = std::max<std::uint64_t>(1, base::saturating_floor<std::uint64_t>(pulse));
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
        const double mean = window_sum / static_cast<double>(window_hi - window_lo);
        if (j == 0 || mean < best_mean) {
            best = j;
            best_mean = mean;
        }
    }
    if (best_mean / static_cast<double>(stretch) >= SYNC_CEILING_HZ) {
        return std::nullopt;
    }
    // The lowest stretch leans towards the lower of the pulse's two neighbours; the step into the
    // porch, which always follows, places the pulse exactly.
    const PorchStep step{sums, std::max<std::size_t>(1, base::saturating_round<std::size_t>(
                                                            samples_in(STEP_REACH_PS, sample_rate)))};
    const double pulse_hz = (sums[best + width / 4 + width / 2] - sums[best + width / 4]) /
                            static_cast<double>(std::max<std::size_t>(1, width / 2));
    if (const auto edge = step.near(best + width, pulse_hz)) {
        const double centre =
            std::max(0.0, static_cast<double>(lo) + step.crossing(*edge, pulse_hz) - pulse / 2.0);
        const auto sample = base::saturating_floor<std::uint64_t>(centre);
        return LocatedPulse{sample, centre - static_cast<double>(sample)};
    }
    return LocatedPulse{lo + best + stretch / 2, 0.0};
}

}  // namespace tessaron::rx
