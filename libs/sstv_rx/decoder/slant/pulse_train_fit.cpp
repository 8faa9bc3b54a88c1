#include "sstv_rx/decoder/slant/pulse_train_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/saturating.hpp"

namespace tessaron::rx {
namespace {

constexpr double PORCH_HZ = 1500.0;
constexpr double HELD_HZ = 300.0;
constexpr double MAX_PPM = 100.0;
constexpr double PPM_STEP = 2.0;
// The coarse grid steps the start by this share of a pulse; a window one pulse long gains or loses
// the tone of a whole pulse over a pulse's length, so the peak spans many steps.
constexpr double OFFSET_STEP_SHARE = 1.0 / 32.0;
constexpr double FINER = 8.0;

double sync_tone(std::uint16_t code) {
    return std::clamp(PORCH_HZ - static_cast<double>(decode_frequency(code)), -HELD_HZ, HELD_HZ);
}

// Samples from the start of group 0 to the centre of group `group`'s pulse at `rate`.
double pulse_offset(const sstv::RxRasterProfile& profile, std::uint64_t group, double rate) {
    return samples_in(group * profile.line_period_ps + profile.sync_centre, rate);
}

// The running sums of the sync tone about each group's pulse under the prior clock, far enough
// either side for every clock of the search, so that any window's tone is two look-ups.
class PulseWindows {
  public:
    PulseWindows(const SampleStaging& staging, const sstv::RxRasterProfile& profile, std::uint64_t groups,
                 const LineClock& prior, double pulse, std::vector<double>& sums)
        : m_sums(sums) {
        m_sums.clear();
        // A turn about the middle moves no pulse further than it moves the last one. The reach is
        // the coarse grid's, a coarse step beyond it for the fine grid, half a window and a sample
        // for rounding.
        const double most_per_ppm = groups == 0 ? 0.0 : pulse_offset(profile, groups - 1, prior.rate) * 1e-6;
        const double reach =
            (MAX_PPM + PPM_STEP) * most_per_ppm + (1.0 + OFFSET_STEP_SHARE) * pulse + pulse / 2.0 + 2.0;
        // Sized once and kept by the caller: grown sum by sum, or anew each fit, the fresh pages
        // cost more than the fit.
        m_sums.reserve(static_cast<std::size_t>(groups) *
                       (base::saturating_ceil<std::size_t>(2.0 * reach) + 3));
        for (std::uint64_t group = 0; group < groups; ++group) {
            const double offset = pulse_offset(profile, group, prior.rate);
            const double centre = prior.start + offset;
            const double per_ppm = offset * 1e-6;
            if (!(centre - reach >= static_cast<double>(staging.base()))) {
                continue;
            }
            const auto lo = base::saturating_floor<std::uint64_t>(centre - reach);
            const auto hi = base::saturating_ceil<std::uint64_t>(centre + reach);
            const auto runs = staging.frequency_runs(lo, hi);
            if (!runs) {
                continue;
            }
            m_windows.push_back({m_sums.size(), static_cast<double>(lo), centre, per_ppm});
            double total = 0.0;
            m_sums.push_back(total);
            for (std::span<const std::uint16_t> run : {runs->first, runs->second}) {
                for (const std::uint16_t code : run) {
                    total += sync_tone(code);
                    m_sums.push_back(total);
                }
            }
        }
        if (!m_windows.empty()) {
            m_middle_per_ppm = middle_per_ppm();
        }
    }

    bool empty() const { return m_windows.empty(); }

    // How far a ppm of rate moves the pulses in the middle of the windows kept. Start and rate are
    // searched as the shift there and the rate about it, which trade against each other far less
    // than a shift at group 0 would: the grid's peak then lies along one of its axes.
    double middle_per_ppm() const {
        double sum = 0.0;
        for (const Window& window : m_windows) {
            sum += window.per_ppm;
        }
        return sum / static_cast<double>(m_windows.size());
    }

    // The tone of the windows `pulse` long about the prior's centres moved by `offset` samples in
    // the middle and turned about it by `ppm` of rate.
    double score(double offset, double ppm, double pulse) const {
        double total = 0.0;
        for (const Window& window : m_windows) {
            const double centre =
                window.centre + offset + ppm * (window.per_ppm - m_middle_per_ppm) - window.origin;
            total += sum_to(window, centre + pulse / 2.0) - sum_to(window, centre - pulse / 2.0);
        }
        return total;
    }

  private:
    struct Window {
        std::size_t first;  // index of the window's first running sum
        double origin;      // the staged sample that sum starts at
        double centre;      // where the prior puts the pulse's centre
        double per_ppm;     // how far a ppm of rate moves it
    };

    // The tone up to `position` samples into the window, a sample counted in part by its share.
    double sum_to(const Window& window, double position) const {
        const double whole = std::floor(position);
        const std::size_t k = window.first + static_cast<std::size_t>(whole);
        return m_sums[k] + (position - whole) * (m_sums[k + 1] - m_sums[k]);
    }

    std::vector<Window> m_windows;
    std::vector<double>& m_sums;
    double m_middle_per_ppm = 0.0;
};

struct GridPoint {
    double offset = 0.0;
    double ppm = 0.0;
    double score = 0.0;
};

// The shift with the most tone at `ppm`, stepping `steps` steps of `step` either way from `from`.
GridPoint best_shift(const PulseWindows& windows, double pulse, double ppm, double from, double step,
                     int steps) {
    GridPoint best{from, ppm, windows.score(from, ppm, pulse)};
    for (int k = -steps; k <= steps; ++k) {
        const double offset = from + k * step;
        if (const double score = windows.score(offset, ppm, pulse); score > best.score) {
            best = {offset, ppm, score};
        }
    }
    return best;
}

// The shift with the most tone at `ppm`, within a pulse length: the tone falls off steeply either
// side of the best shift, so every rate is given its own.
GridPoint best_at(const PulseWindows& windows, double pulse, double ppm) {
    const double step = pulse * OFFSET_STEP_SHARE;
    const int steps = static_cast<int>(1.0 / OFFSET_STEP_SHARE);
    const GridPoint coarse = best_shift(windows, pulse, ppm, 0.0, step, steps);
    return best_shift(windows, pulse, ppm, coarse.offset, step / FINER, static_cast<int>(FINER));
}

// The rate, stepping `steps` steps of `step` either way from `from`, whose best shift has the most
// tone.
GridPoint best_rate(const PulseWindows& windows, double pulse, double from, double step, int steps) {
    GridPoint best = best_at(windows, pulse, from);
    for (int k = -steps; k <= steps; ++k) {
        if (const GridPoint point = best_at(windows, pulse, from + k * step); point.score > best.score) {
            best = point;
        }
    }
    return best;
}

}  // namespace

double pulse_train_score(const SampleStaging& staging, const sstv::RxRasterProfile& profile,
                         std::uint64_t groups, const LineClock& clock) {
    const double pulse = samples_in(profile.sync_length, clock.rate);
    double total = 0.0;
    for (std::uint64_t group = 0; group < groups; ++group) {
        const double centre = clock.start + pulse_offset(profile, group, clock.rate);
        if (!(centre - pulse / 2.0 >= 0.0)) {
            continue;
        }
        const auto lo = base::saturating_round<std::uint64_t>(centre - pulse / 2.0);
        const auto runs = staging.frequency_runs(lo, lo + base::saturating_round<std::uint64_t>(pulse));
        if (!runs) {
            continue;
        }
        for (std::span<const std::uint16_t> run : {runs->first, runs->second}) {
            for (const std::uint16_t code : run) {
                total += sync_tone(code);
            }
        }
    }
    return total;
}

std::optional<LineClock> fit_pulse_train(const SampleStaging& staging, const sstv::RxRasterProfile& profile,
                                         std::uint64_t groups, const LineClock& prior,
                                         std::vector<double>& sums) {
    const double pulse = samples_in(profile.sync_length, prior.rate);
    if (!(pulse >= 1.0)) {
        return std::nullopt;
    }
    const PulseWindows windows(staging, profile, groups, prior, pulse, sums);
    if (windows.empty()) {
        return std::nullopt;
    }
    const GridPoint coarse = best_rate(windows, pulse, 0.0, PPM_STEP, static_cast<int>(MAX_PPM / PPM_STEP));
    const GridPoint fine = best_rate(windows, pulse, coarse.ppm, PPM_STEP / FINER, static_cast<int>(FINER));
    return LineClock{prior.start + fine.offset - fine.ppm * windows.middle_per_ppm(),
                     prior.rate * (1.0 + fine.ppm * 1e-6)};
}

}  // namespace tessaron::rx
