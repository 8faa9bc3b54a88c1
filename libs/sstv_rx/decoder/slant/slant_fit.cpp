#include "sstv_rx/decoder/slant/slant_fit.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <vector>

namespace tessaron::rx {
namespace {

constexpr float MIN_CONFIDENCE = 0.2f;
constexpr std::size_t MIN_OBSERVATIONS = 6;
constexpr std::size_t MAX_PICKS = 64;
constexpr std::uint64_t MAX_INLIER_DISTANCE_PS = 1'000'000'000;  // 1 ms
constexpr double MIN_INLIER_DISTANCE = 2.0;
constexpr double SCATTER_PER_MEDIAN_DISTANCE = 1.4826;  // a normal spread from the median |distance|
constexpr double INLIER_SCATTERS = 5.0;

// The value at position ⌊n ÷ 2⌋ of the values in ascending total order (the upper middle one
// for an even count), by partial selection.
double median(std::vector<double>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end(),
                     [](double a, double b) { return std::strong_order(a, b) < 0; });
    return *middle;
}

double position(const SyncObservation& observation) {
    return observation.pulse_position();
}
double group(const SyncObservation& observation) {
    return static_cast<double>(observation.group);
}

// The median slope over every pair of at most 64 evenly spread picks, or none without a pair.
std::optional<double> median_pair_slope(std::span<const SyncObservation> good) {
    const std::size_t step = (good.size() + MAX_PICKS - 1) / MAX_PICKS;
    std::vector<const SyncObservation*> picks;
    for (std::size_t i = 0; i < good.size(); i += step) {
        picks.push_back(&good[i]);
    }
    std::vector<double> slopes;
    for (std::size_t a = 0; a < picks.size(); ++a) {
        for (std::size_t b = a + 1; b < picks.size(); ++b) {
            if (picks[a]->group != picks[b]->group) {
                slopes.push_back((position(*picks[b]) - position(*picks[a])) /
                                 (group(*picks[b]) - group(*picks[a])));
            }
        }
    }
    if (slopes.empty()) {
        return std::nullopt;
    }
    return median(slopes);
}

struct Line {
    double slope = 0.0;
    double intercept = 0.0;
    double squares = 0.0;  // residual sum of squares
};

std::optional<Line> least_squares(std::span<const SyncObservation> points) {
    const double n = static_cast<double>(points.size());
    double mean_x = 0.0;
    double mean_y = 0.0;
    for (const SyncObservation& point : points) {
        mean_x += group(point);
        mean_y += position(point);
    }
    mean_x /= n;
    mean_y /= n;
    double cross = 0.0;
    double spread = 0.0;
    for (const SyncObservation& point : points) {
        cross += (group(point) - mean_x) * (position(point) - mean_y);
        spread += (group(point) - mean_x) * (group(point) - mean_x);
    }
    if (!(spread > 0.0)) {
        return std::nullopt;
    }
    Line line{cross / spread, 0.0, 0.0};
    line.intercept = mean_y - line.slope * mean_x;
    for (const SyncObservation& point : points) {
        const double residual = position(point) - (line.slope * group(point) + line.intercept);
        line.squares += residual * residual;
    }
    return line;
}

}  // namespace

std::optional<SlantFit> fit_slant(double nominal_rate, std::uint64_t line_period_ps,
                                  std::uint64_t sync_centre_ps,
                                  std::span<const SyncObservation> observations) {
    if (!(nominal_rate > 0.0) || line_period_ps == 0 || observations.empty()) {
        return std::nullopt;
    }
    std::vector<SyncObservation> good;
    std::copy_if(observations.begin(), observations.end(), std::back_inserter(good),
                 [](const SyncObservation& o) { return o.confidence >= MIN_CONFIDENCE; });
    if (good.size() < MIN_OBSERVATIONS) {
        return std::nullopt;
    }

    const std::optional<double> slope = median_pair_slope(good);
    if (!slope) {
        return std::nullopt;
    }
    std::vector<double> intercepts;
    intercepts.reserve(good.size());
    for (const SyncObservation& o : good) {
        intercepts.push_back(position(o) - *slope * group(o));
    }
    const double intercept = median(intercepts);

    // 3 % of a group, but no more than a millisecond: a measured pulse lies within a few samples
    // of the line even in noise, and one hundreds of samples off is a misreading that would tilt
    // the fit of a long-period mode.
    // Within that, five times the pulses' own scatter about the line (from their median distance):
    // on a clean signal picture content near a pulse moves it by tens of samples, which a line of
    // pulses placed to a sample or two must not follow.
    std::vector<double> distances;
    distances.reserve(good.size());
    for (const SyncObservation& o : good) {
        distances.push_back(std::abs(position(o) - (group(o) * *slope + intercept)));
    }
    const double scatter = SCATTER_PER_MEDIAN_DISTANCE * median(distances);
    const double tolerance =
        std::max(MIN_INLIER_DISTANCE,
                 std::min({samples_in(line_period_ps, nominal_rate) * 0.03,
                           samples_in(MAX_INLIER_DISTANCE_PS, nominal_rate), INLIER_SCATTERS * scatter}));
    std::vector<SyncObservation> inliers;
    std::copy_if(good.begin(), good.end(), std::back_inserter(inliers), [&](const SyncObservation& o) {
        return std::abs(position(o) - (group(o) * *slope + intercept)) <= tolerance;
    });
    if (inliers.size() < MIN_OBSERVATIONS) {
        return std::nullopt;
    }

    const std::optional<Line> line = least_squares(inliers);
    if (!line) {
        return std::nullopt;
    }
    const double rate = line->slope * 1e12 / static_cast<double>(line_period_ps);
    if (!std::isfinite(rate) || rate <= 0.0) {
        return std::nullopt;
    }
    const double start = line->intercept - samples_in(sync_centre_ps, rate);
    if (!std::isfinite(start) || start < 0.0) {
        return std::nullopt;
    }
    const double count = static_cast<double>(inliers.size());
    return SlantFit{rate, (rate / nominal_rate - 1.0) * 1e6, std::sqrt(line->squares / count), start,
                    inliers.size()};
}

}  // namespace tessaron::rx
