/*
 * Plans the decoding of a picture again under a better clock. While lines arrive, plan_live fits a
 * line through the sync pulses and proposes a clock once the averaged rate strays far enough;
 * refined() must record each re-decode, since it restarts both the spacing and the average. After
 * the picture, plan_after_complete searches the staging afresh, numbers the groups, observes their
 * pulses, fits the clock and checks that every group is staged before returning a plan.
 */
#include "sstv_rx/decoder/rebuild/rebuild.hpp"

#include <algorithm>
#include <cmath>

#include "base/uint128.hpp"
#include "sstv_rx/decoder/rebuild/coverage.hpp"
#include "sstv_rx/decoder/rebuild/scan_fill.hpp"
#include "sstv_rx/decoder/slant/pulse_train_fit.hpp"
#include "sstv_rx/decoder/sync/clock_acquisition.hpp"
#include "sstv_rx/decoder/sync/sync_observation.hpp"

namespace tessaron::rx {
namespace {

using u128 = base::Uint128;

constexpr std::uint64_t PS_PER_SECOND = 1'000'000'000'000;
constexpr std::uint64_t REBUILD_SCAN_GROUPS = 32;
constexpr std::uint64_t MIN_REFINE_GROUPS = 8;
constexpr std::uint64_t REFINE_SPACING_GROUPS = 8;
constexpr double THRESHOLD_PPM_GROUPS = 3200.0;
constexpr double MIN_THRESHOLD_PPM = 8.0;

// The first 32 groups at the nominal rate, rounded up, exact.
ClockSearchLimits rebuild_search_limits(std::uint64_t line_period_ps, std::uint32_t sample_rate) {
    // The factors keep the product below 2^101, so it cannot overflow 128 bits. A 0.5 s line
    // period at 8,000 Hz gives 128,000 samples; any fraction of a sample is rounded up.
    const u128 product = static_cast<u128>(REBUILD_SCAN_GROUPS) * line_period_ps * sample_rate;
    return {static_cast<std::uint64_t>((product + PS_PER_SECOND - 1) / PS_PER_SECOND), REBUILD_SCAN_GROUPS,
            false};
}

// A search from scratch may lock onto any pulse of the picture, in deep noise often one many groups
// in. Numbered as the live clock numbers its groups, the rebuilt rows stay where the picture had
// them.
LineClock numbered_as(const LineClock& found, const LineClock& live, std::uint64_t line_period_ps) {
    const double period = samples_in(line_period_ps, found.rate);
    // With a period of 4,000 samples, a live start of 100 and a found start of 20,130, the
    // difference is 5.0075 periods, rounded to 5, and the start moves back to 130. The found phase
    // and rate are kept; only the numbering changes. A start before the live one gives a negative
    // count and moves forward.
    const double groups = std::round((found.start - live.start) / period);
    return {found.start - groups * period, found.rate};
}

double mean_of(const RecentRing<double, 16>& rates) {
    double sum = 0.0;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        sum += rates[i];
    }
    // The ring must not be empty; plan_live pushes a rate before it calls this.
    return sum / static_cast<double>(rates.size());
}

}  // namespace

// The group count is a whole-number division: 240 lines sent two to a group make 120 groups.
Rebuild::Rebuild(sstv::SstvMode mode, const sstv::RxRasterProfile& profile, std::uint32_t sample_rate,
                 std::uint64_t sync_lag_ps)
    : m_mode(mode),
      m_profile(profile),
      m_sample_rate(sample_rate),
      m_sync_lag_ps(sync_lag_ps),
      m_group_count(
          static_cast<std::uint64_t>(sstv::mode_spec(mode).lines / sstv::mode_spec(mode).lines_per_group)) {}

std::optional<LiveRefit> Rebuild::plan_live(const std::vector<SyncObservation>& observations,
                                            double clock_rate, std::uint64_t next_group) {
    if (next_group < MIN_REFINE_GROUPS) {
        return std::nullopt;
    }
    const std::optional<SlantFit> fit = fit_slant(
        static_cast<double>(m_sample_rate), m_profile.line_period_ps, m_profile.sync_centre, observations);
    if (!fit) {
        return std::nullopt;
    }
    // Pushed before the spacing test, so fits made while a re-decode is held back still count in
    // the mean.
    m_fitted_rates.push(fit->rate);
    // At most one re-decode per 8 groups: next_group < last_refinement + 8 stops here.
    if (m_last_refinement &&
        (next_group < *m_last_refinement || next_group - *m_last_refinement < REFINE_SPACING_GROUPS)) {
        // A group number below the last refinement is tested first, because the unsigned
        // difference would wrap to a huge value and pass as ample spacing.
        return std::nullopt;
    }
    const double mean = mean_of(m_fitted_rates);
    const double deviation_ppm = std::abs(mean / clock_rate - 1.0) * 1e6;
    // The threshold falls as the fit covers more groups: 200 ppm at 16, 100 at 32, and the floor
    // of 8 from 400 on. A mean of 8,001 Hz against a clock of 8,000 is 125 ppm off, so it is left
    // alone at 16 groups and refitted at 32.
    const double threshold_ppm =
        std::max(THRESHOLD_PPM_GROUPS / static_cast<double>(next_group), MIN_THRESHOLD_PPM);
    if (deviation_ppm < threshold_ppm) {
        return std::nullopt;
    }
    // The start is that of the newest fit, while the rate is the mean of the fits since the last
    // refinement.
    return LiveRefit{fit->start, mean};
}

void Rebuild::refined(std::uint64_t groups) {
    m_last_refinement = groups;
    m_fitted_rates.clear();
}

std::uint64_t Rebuild::covered_groups(const SampleStaging& staging, const LineClock& clock,
                                      std::uint64_t groups) const {
    const std::size_t width = sstv::mode_spec(m_mode).width;
    std::uint64_t covered = 0;
    while (covered < groups) {
        // Only the unbroken run from group 0 counts. A missing edge and a clock failure both end
        // it, and the failure is not passed on.
        const auto edge = first_unstaged_edge(staging, m_profile, width, clock, covered);
        if (!edge || edge->has_value()) {
            break;
        }
        ++covered;
    }
    return covered;
}

// In deep noise each pulse is placed tens of samples off and the line through them tilts by tens of
// ppm: the clock is refined by the whole train of pulses, about the fit and about the clock the
// picture was received under, and the refinement whose pulses hold the more sync tone is kept.
void Rebuild::refine_in_deep_noise(SlantFit& fit, const SampleStaging& staging, const LineClock& live_clock) {
    std::optional<LineClock> best;
    double best_score = 0.0;
    for (const LineClock& prior : {fit.clock(), live_clock}) {
        // A prior that yields no refinement is skipped. Both candidates are scored over the same
        // staging and group count, so their scores compare directly, and on a tie the one refined
        // from the fit stays.
        if (const auto refined = fit_pulse_train(staging, m_profile, m_group_count, prior, m_pulse_sums)) {
            const double score = pulse_train_score(staging, m_profile, m_group_count, *refined);
            if (!best || score > best_score) {
                best = refined;
                best_score = score;
            }
        }
    }
    // If neither prior could be refined, the line fit stands unchanged. Otherwise ppm is worked
    // out again from the new rate, so that the two agree: 8,000.4 Hz against a nominal 8,000 is 50
    // ppm.
    if (best) {
        fit.start = best->start;
        fit.rate = best->rate;
        fit.ppm = (best->rate / static_cast<double>(m_sample_rate) - 1.0) * 1e6;
    }
}

std::expected<RebuildPlan, DecoderError> Rebuild::plan_after_complete(const SampleStaging& staging,
                                                                      const LineClock& live_clock,
                                                                      bool deep_noise) {
    const auto found = acquire_line_clock(staging, m_profile, m_sample_rate, m_sync_lag_ps,
                                          rebuild_search_limits(m_profile.line_period_ps, m_sample_rate));
    if (!found) {
        return std::unexpected(found.error());
    }
    // The numbering must be settled before the pulses are observed, as the loop below looks for
    // groups 0 to m_group_count - 1 under this clock.
    const LineClock first_clock = numbered_as(*found, live_clock, m_profile.line_period_ps);
    std::vector<SyncObservation> observations;
    for (std::uint64_t group = 0; group < m_group_count; ++group) {
        if (const auto observation =
                observe_line_sync(staging, m_profile, group, m_sample_rate, m_sync_lag_ps, first_clock)) {
            // Groups whose pulse is not found are left out, and the fit works with the rest.
            observations.push_back(*observation);
        }
    }
    std::optional<SlantFit> fit = fit_slant(static_cast<double>(m_sample_rate), m_profile.line_period_ps,
                                            m_profile.sync_centre, observations);
    if (!fit) {
        return std::unexpected(DecoderError{DecoderErrorKind::InsufficientStagedSync});
    }
    if (deep_noise) {
        // This has to come before the coverage check and the trim measurement, since both use the
        // fit's clock and the window edges move with it.
        refine_in_deep_noise(*fit, staging, live_clock);
    }
    const std::size_t width = sstv::mode_spec(m_mode).width;
    for (std::uint64_t group = 0; group < m_group_count; ++group) {
        const auto edge = first_unstaged_edge(staging, m_profile, width, fit->clock(), group);
        if (!edge) {
            return std::unexpected(edge.error());
        }
        // Unlike covered_groups, which settles for a leading run, one missing edge in any group
        // refuses the whole plan and names that sample.
        if (*edge) {
            return std::unexpected(DecoderError::insufficient_staged_data(**edge));
        }
    }
    return RebuildPlan{*fit,
                       measured_scan_trim_ps(staging, m_profile, fit->clock(), m_group_count, m_sample_rate)};
}

}  // namespace tessaron::rx
