// A robust straight-line fit of sync pulse position against group index: the median of pairwise
// slopes picks the line, observations far from it are dropped, least squares refines the rest.
// The result is the corrected line clock of a slanted picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

struct SlantFit {
    double rate = 0.0;          // samples per second of the received picture
    double ppm = 0.0;           // (rate ÷ nominal − 1) × 10^6
    double rms = 0.0;           // root-mean-square residual of the inliers, samples
    double start = 0.0;         // sample position where group 0 begins
    std::uint64_t inliers = 0;  // observations the final fit used

    LineClock clock() const { return {start, rate}; }
};

// None for every unusable input: a nominal rate ≤ 0, a zero period, fewer than six observations
// with confidence ≥ 0.2 or fewer than six inliers within 3 % of a group (at least 2 samples), a
// degenerate or non-positive slope, a start that is not finite or is negative.
std::optional<SlantFit> fit_slant(double nominal_rate, std::uint64_t line_period_ps,
                                  std::uint64_t sync_centre_ps,
                                  std::span<const SyncObservation> observations);

}  // namespace tessaron::rx
