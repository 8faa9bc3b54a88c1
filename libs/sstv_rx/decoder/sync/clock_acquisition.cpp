/*
 * Turns staged sync strength into a line clock in stages: runs of strong sync become whole-sample
 * pulse positions, pulses about one line period apart are linked into chains, and the best chain
 * gives the clock's start and rate. acquire_line_clock drives the stages and gives up at the first
 * one that fails its check. Positions are absolute sample numbers on the same scale as
 * staging.base(), while the fit works on offsets from the chain's first pulse.
 */
#include "sstv_rx/decoder/sync/clock_acquisition.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include "base/saturating.hpp"
#include "sstv_rx/decoder/sync/sync_pulse.hpp"

namespace tessaron::rx {
namespace {

constexpr float RUN_THRESHOLD = 0.5f;
// Four pulses span three intervals, so a limits.max_intervals below 3 can never yield a clock. The
// minimum also keeps the divisors in fit_chain and first_pulse_position above zero.
constexpr std::size_t MIN_CHAIN = 4;
constexpr double RATE_LIMIT = 0.08;

// One pulse per run of sync strength ≥ 0.5 that ends inside the scanned samples, in run order.
std::vector<std::uint64_t> collect_pulses(const SampleStaging& staging, const sstv::RxRasterProfile& profile,
                                          std::uint32_t sample_rate, std::uint64_t sync_lag_ps,
                                          std::uint64_t scanned) {
    std::vector<std::uint64_t> pulses;
    const auto runs = staging.sync_runs(staging.base(), staging.base() + scanned);
    // Each counted sample adds at least 0.5, so weight > 0.0 doubles as the mark of an open run.
    // The sums and i carry over from the first span to the second, so a run split between them
    // stays one pulse.
    double weight = 0.0;
    double moment = 0.0;
    std::uint64_t i = 0;
    for (std::span<const std::uint8_t> run : {runs->first, runs->second}) {
        for (std::uint8_t code : run) {
            const float v = decode_sync(code);
            if (v >= RUN_THRESHOLD) {
                weight += static_cast<double>(v);
                moment += static_cast<double>(i) * static_cast<double>(v);
            } else if (weight > 0.0) {
                // Strengths 0.5 and 1.0 at i = 10 and 11 give moment 16 and weight 1.5, so 10.67
                // rounds to 11 past the base. When locate_sync_pulse finds nothing near it, the
                // lag-compensated centroid stands in.
                const std::uint64_t centroid =
                    staging.base() + base::saturating_floor<std::uint64_t>(moment / weight + 0.5);
                pulses.push_back(
                    locate_sync_pulse(staging, profile.sync_length, centroid, sample_rate, sync_lag_ps)
                        .transform([](LocatedPulse pulse) { return pulse.sample + (pulse.fraction >= 0.5); })
                        .value_or(lag_compensated(centroid, sample_rate, sync_lag_ps)));
                weight = 0.0;
                moment = 0.0;
            }
            ++i;
        }
    }
    return pulses;
}

struct Chain {
    std::vector<std::uint64_t> pulses;
    double slope = 0.0;
    double intercept = 0.0;
    double mse = 0.0;
};

// The next pulse of a chain: among the pulses after `prev`, the last one below `expected` or the
// first one at or above it, whichever is closer (the one below on a tie).
std::optional<std::uint64_t> next_candidate(std::span<const std::uint64_t> pulses, std::uint64_t prev,
                                            double expected) {
    // With pulses 535, 1,700 and 1,760, prev 535 and expected 1,735, after is 1 and at_or_above is
    // 2; the gaps are 35 and 25, so 1,760 wins.
    const std::size_t after = first_pulse_where(pulses, 0, [prev](std::uint64_t p) { return p > prev; });
    const std::size_t at_or_above = first_pulse_where(
        pulses, after, [expected](std::uint64_t p) { return static_cast<double>(p) >= expected; });
    std::optional<std::uint64_t> below;
    std::optional<std::uint64_t> above;
    if (at_or_above > after) {
        below = pulses[at_or_above - 1];
    }
    if (at_or_above < pulses.size()) {
        above = pulses[at_or_above];
    }
    if (below && above) {
        const double below_gap = std::abs(static_cast<double>(*below) - expected);
        const double above_gap = std::abs(static_cast<double>(*above) - expected);
        return above_gap < below_gap ? above : below;
    }
    return below ? below : above;
}

Chain follow_chain(std::span<const std::uint64_t> pulses, std::uint64_t first, double period,
                   double tolerance, std::uint64_t max_intervals) {
    Chain chain{{first}};
    const double p0 = static_cast<double>(first);
    std::uint64_t prev = first;
    for (std::uint64_t step = 0; step < max_intervals; ++step) {
        // Each step is predicted from the pulse before it, not from the first, so a steady rate
        // error does not add up. With period 1,200 and tolerance 98, gaps of 1,102 to 1,298
        // samples continue the chain; a missing pulse ends it.
        const std::optional<std::uint64_t> candidate =
            next_candidate(pulses, prev, static_cast<double>(prev) + period);
        if (!candidate) {
            break;
        }
        const double offset = static_cast<double>(*candidate) - p0;
        if (std::abs(offset - (static_cast<double>(prev) - p0 + period)) > tolerance) {
            break;
        }
        chain.pulses.push_back(*candidate);
        prev = *candidate;
    }
    return chain;
}

// Least squares through (k, p_k − p0).
void fit_chain(Chain& chain) {
    // Needs at least two pulses, since spread is zero for one. Offsets 0, 1,200, 2,400 and 3,698
    // give mean_k 1.5, mean_y 1,824.5, cross 6,147 and spread 5, hence slope 1,229.4 and intercept
    // −19.6.
    const double p0 = static_cast<double>(chain.pulses.front());
    const double n = static_cast<double>(chain.pulses.size());
    const double mean_k = (n - 1.0) / 2.0;
    double mean_y = 0.0;
    for (std::uint64_t pulse : chain.pulses) {
        mean_y += static_cast<double>(pulse) - p0;
    }
    mean_y /= n;
    double cross = 0.0;
    double spread = 0.0;
    for (std::size_t k = 0; k < chain.pulses.size(); ++k) {
        const double dk = static_cast<double>(k) - mean_k;
        cross += dk * (static_cast<double>(chain.pulses[k]) - p0 - mean_y);
        spread += dk * dk;
    }
    chain.slope = cross / spread;
    chain.intercept = mean_y - chain.slope * mean_k;
    double squares = 0.0;
    for (std::size_t k = 0; k < chain.pulses.size(); ++k) {
        const double residual = static_cast<double>(chain.pulses[k]) - p0 -
                                (chain.slope * static_cast<double>(k) + chain.intercept);
        squares += residual * residual;
    }
    chain.mse = squares / n;
}

// Longest first, then the smaller mse, then the earliest.
std::optional<Chain> best_chain(std::span<const std::uint64_t> pulses, double period, double tolerance,
                                std::uint64_t max_intervals) {
    std::optional<Chain> best;
    for (std::uint64_t first : pulses) {
        Chain chain = follow_chain(pulses, first, period, tolerance, max_intervals);
        if (chain.pulses.size() < MIN_CHAIN) {
            continue;
        }
        fit_chain(chain);
        // Chains stop at max_intervals + 1 pulses, so starts inside a long regular sequence can
        // tie in length and leave the choice to the mse.
        if (!best || chain.pulses.size() > best->pulses.size() ||
            (chain.pulses.size() == best->pulses.size() && chain.mse < best->mse)) {
            best = std::move(chain);
        }
    }
    return best;
}

// Where the chain puts its first pulse.
double first_pulse_position(const Chain& chain, double period, bool fixed_rate) {
    const double p0 = static_cast<double>(chain.pulses.front());
    if (!fixed_rate) {
        return p0 + chain.intercept;
    }
    // The first pulse moves by the mean deviation of the later ones from the nominal grid. Its own
    // deviation is zero by definition and is left out: 0, 4, 4, 4 moves it by 4, not 3.
    double offsets = 0.0;
    for (std::size_t k = 1; k < chain.pulses.size(); ++k) {
        offsets += static_cast<double>(chain.pulses[k]) - p0 - static_cast<double>(k) * period;
    }
    return p0 + offsets / static_cast<double>(chain.pulses.size() - 1);
}

}  // namespace

std::expected<LineClock, DecoderError> acquire_line_clock(const SampleStaging& staging,
                                                          const sstv::RxRasterProfile& profile,
                                                          std::uint32_t sample_rate,
                                                          std::uint64_t sync_lag_ps,
                                                          const ClockSearchLimits& limits) {
    const std::unexpected<DecoderError> not_acquired(DecoderError{DecoderErrorKind::RasterNotAcquired});
    std::uint64_t scanned = staging.len();
    if (limits.scan_limit) {
        scanned = std::min(scanned, *limits.scan_limit);
    }
    const std::vector<std::uint64_t> pulses =
        collect_pulses(staging, profile, sample_rate, sync_lag_ps, scanned);
    if (pulses.empty()) {
        return not_acquired;
    }

    const double period = samples_in(profile.line_period_ps, sample_rate);
    // At 1,200 samples per line an 8 % rate error is 96 samples and rounding two pulses adds at
    // most 1, so the extra 2 keep such a chain whole for the rate check to judge.
    const double tolerance = 0.08 * period + 2.0;
    const std::optional<Chain> chain = best_chain(pulses, period, tolerance, limits.max_intervals);
    if (!chain) {
        return not_acquired;
    }

    const double nominal = static_cast<double>(sample_rate);
    const double slope = limits.fixed_rate ? period : chain->slope;
    const double rate = 1e12 * slope / static_cast<double>(profile.line_period_ps);
    if (std::abs(rate / nominal - 1.0) > RATE_LIMIT) {
        return not_acquired;
    }
    // This is the square of half the tolerance: with 98 samples the root mean square residual may
    // reach 49. It is measured about the fitted line even when the rate is fixed.
    if (chain->mse > 0.25 * tolerance * tolerance) {
        return not_acquired;
    }
    const double start =
        first_pulse_position(*chain, period, limits.fixed_rate) - samples_in(profile.sync_centre, rate);
    // A pulse at sample 20 whose centre lies 36 samples into the group would start the group at
    // −16 and is refused. NaN passes the > comparisons above, so finiteness is tested here.
    if (!std::isfinite(start) || start < 0.0 || !std::isfinite(rate) || rate <= 0.0) {
        return not_acquired;
    }
    return LineClock{start, rate};
}

}  // namespace tessaron::rx
