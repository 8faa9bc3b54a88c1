// Decoding a finished picture once more with the clock fitted to all of its sync pulses.
#include <cmath>
#include <utility>
#include <vector>

#include "base/invariant.hpp"
#include "base/uint128.hpp"
#include "sstv_rx/decoder/rebuild/coverage.hpp"
#include "sstv_rx/decoder/rebuild/scan_fill.hpp"
#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/decoder/slant/pulse_train_fit.hpp"
#include "sstv_rx/decoder/slant/slant_fit.hpp"
#include "sstv_rx/decoder/sync/clock_acquisition.hpp"
#include "sstv_rx/decoder/sync/sync_observation.hpp"

namespace tessaron::rx {
namespace {

using u128 = base::Uint128;

constexpr std::uint64_t REBUILD_SCAN_GROUPS = 32;
constexpr std::uint64_t PS_PER_SECOND = 1'000'000'000'000;

// The first 32 groups at the nominal rate, rounded up, exact.
ClockSearchLimits rebuild_search_limits(std::uint64_t line_period_ps, std::uint32_t sample_rate) {
    const u128 product = static_cast<u128>(REBUILD_SCAN_GROUPS) * line_period_ps * sample_rate;
    return {static_cast<std::uint64_t>((product + PS_PER_SECOND - 1) / PS_PER_SECOND), REBUILD_SCAN_GROUPS,
            false};
}

// A search from scratch may lock onto any pulse of the picture, in deep noise often one many groups
// in. Numbered as the live clock numbers its groups, the rebuilt rows stay where the picture had
// them.
LineClock numbered_as(const LineClock& found, const LineClock& live, std::uint64_t line_period_ps) {
    const double period = samples_in(line_period_ps, found.rate);
    const double groups = std::round((found.start - live.start) / period);
    return {found.start - groups * period, found.rate};
}

}  // namespace

// In deep noise each pulse is placed tens of samples off and the line through them tilts by tens of
// ppm: the clock is refined by the whole train of pulses, about the fit and about the clock the
// picture was received under, and the refinement whose pulses hold the more sync tone is kept.
void RxDecoder::refine_in_deep_noise(SlantFit& fit, const sstv::RxRasterProfile& profile) const {
    std::optional<LineClock> best;
    double best_score = 0.0;
    for (const LineClock& prior : {fit.clock(), clock_checked()}) {
        if (const auto refined = fit_pulse_train(*m_rebuild, profile, m_group_count, prior)) {
            const double score = pulse_train_score(*m_rebuild, profile, m_group_count, *refined);
            if (!best || score > best_score) {
                best = refined;
                best_score = score;
            }
        }
    }
    if (best) {
        fit.start = best->start;
        fit.rate = best->rate;
        fit.ppm = (best->rate / static_cast<double>(m_sample_rate) - 1.0) * 1e6;
    }
}

std::expected<RebuildReport, DecoderError> RxDecoder::rebuild_after_complete() {
    if (!m_rebuild) {
        return std::unexpected(DecoderError{DecoderErrorKind::StagingDisabled});
    }
    if (m_raster.state.kind != DecoderStateKind::Complete) {
        return std::unexpected(DecoderError{DecoderErrorKind::RxNotComplete});
    }
    const std::optional<sstv::RxRasterProfile> profile = sstv::rx_raster_profile(m_mode);
    base::check_invariant(profile.has_value(), "decoder mode has a raster profile");

    const auto found = acquire_line_clock(*m_rebuild, *profile, m_sample_rate, m_sync_lag_ps,
                                          rebuild_search_limits(profile->line_period_ps, m_sample_rate));
    if (!found) {
        return std::unexpected(found.error());
    }
    const LineClock first_clock = numbered_as(*found, clock_checked(), profile->line_period_ps);
    std::vector<SyncObservation> observations;
    for (std::uint64_t group = 0; group < m_group_count; ++group) {
        if (const auto observation =
                observe_line_sync(*m_rebuild, *profile, group, m_sample_rate, m_sync_lag_ps, first_clock)) {
            observations.push_back(*observation);
        }
    }
    std::optional<SlantFit> fit = fit_slant(static_cast<double>(m_sample_rate), profile->line_period_ps,
                                            profile->sync_centre, observations);
    if (!fit) {
        return std::unexpected(DecoderError{DecoderErrorKind::InsufficientStagedSync});
    }
    if (m_noise.deep()) {
        refine_in_deep_noise(*fit, *profile);
    }

    base::check_invariant(m_rebuild.has_value(), "staging checked above");
    const std::size_t width = sstv::mode_spec(m_mode).width;
    for (std::uint64_t group = 0; group < m_group_count; ++group) {
        const auto edge = first_unstaged_edge(*m_rebuild, *profile, width, fit->clock(), group);
        if (!edge) {
            return std::unexpected(edge.error());
        }
        if (*edge) {
            return std::unexpected(DecoderError::insufficient_staged_data(**edge));
        }
    }

    const std::uint64_t trim_before = std::exchange(
        m_scan_trim_ps,
        measured_scan_trim_ps(*m_rebuild, *profile, fit->clock(), m_group_count, m_sample_rate));
    DecoderRaster set_aside =
        std::exchange(m_raster, new_decoder_raster(width, sstv::mode_spec(m_mode).height));
    m_raster.clock = fit->clock();
    std::optional<SampleStaging> live_aside = std::exchange(m_live, std::exchange(m_rebuild, std::nullopt));
    m_redecoding = true;
    const std::expected<void, DecoderError> decoded = decode_lines_until(m_group_count);
    m_redecoding = false;
    m_rebuild = std::exchange(m_live, std::move(live_aside));
    if (!decoded) {
        m_raster = std::move(set_aside);
        m_scan_trim_ps = trim_before;
        return std::unexpected(decoded.error());
    }
    m_raster.rows_counted = sstv::mode_spec(m_mode).lines;
    m_raster.state = DecoderState::complete();
    raise_revision();
    return RebuildReport{m_revision, fit->rate, fit->ppm, fit->rms, fit->start, fit->inliers};
}

}  // namespace tessaron::rx
