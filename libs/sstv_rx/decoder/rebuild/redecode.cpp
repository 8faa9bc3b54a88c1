// Re-decoding the picture so far with a corrected clock while it still arrives, and the live slant
// refinement that decides when to.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/invariant.hpp"
#include "base/saturating.hpp"
#include "sstv_rx/decoder/rebuild/coverage.hpp"
#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/decoder/slant/slant_fit.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint64_t MIN_REFINE_GROUPS = 8;
constexpr std::uint64_t REFINE_SPACING_GROUPS = 8;
// Divided by the groups decoded so far, this gives the tolerated deviation: 400 ppm at group 8,
// 200 ppm at group 16; from group 400 on the 8 ppm floor takes over.
constexpr double THRESHOLD_PPM_GROUPS = 3200.0;
constexpr double MIN_THRESHOLD_PPM = 8.0;

std::size_t queued_rows(const std::deque<DecoderEvent>& events) {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(),
                      [](const DecoderEvent& event) { return event.kind == DecoderEventKind::RowDecoded; }));
}

// An empty ring would give 0 ÷ 0, not a number; refine_slant_live pushes a fit before it calls
// this.
double mean_of(const RecentRing<double, 16>& rates) {
    double sum = 0.0;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        sum += rates[i];
    }
    return sum / static_cast<double>(rates.size());
}

}  // namespace

std::expected<std::uint64_t, DecoderError> RxDecoder::redecode_with_clock(double start, double rate,
                                                                          std::uint64_t groups) {
    base::check_invariant(m_rebuild.has_value(), "staging checked by the caller");
    const LineClock clock{start, rate};
    const std::size_t width = sstv::mode_spec(m_mode).width;
    std::uint64_t covered = 0;
    // Counts groups from the first on. An unstaged edge or an error in finding one ends the count,
    // so either shortens the re-decode and fails it only when not even group 0 is covered.
    while (covered < groups) {
        const auto edge = first_unstaged_edge(*m_rebuild, m_profile, width, clock, covered);
        if (!edge || edge->has_value()) {
            break;
        }
        ++covered;
    }
    if (covered == 0) {
        return std::unexpected(DecoderError{DecoderErrorKind::InsufficientStagedSync});
    }
    // Where live decoding resumes; computed first so that a failure leaves everything untouched.
    const auto resume = group_position(clock, covered, m_profile.line_period_ps, 0);
    if (!resume) {
        return std::unexpected(resume.error());
    }

    DecoderRaster set_aside =
        std::exchange(m_raster, new_decoder_raster(width, sstv::mode_spec(m_mode).height));
    m_raster.clock = clock;
    // The re-decode reads the picture through m_live, so the rebuild staging stands in there while
    // the live one waits in live_aside.
    std::optional<SampleStaging> live_aside = std::exchange(m_live, std::exchange(m_rebuild, std::nullopt));
    m_redecoding = true;
    const std::expected<void, DecoderError> decoded = decode_lines_until(covered);
    m_redecoding = false;
    base::check_invariant(m_live.has_value(), "staged buffer installed above");
    // Put back before the result is looked at, so that success and failure both keep the staging
    // for a later re-decode.
    m_rebuild = std::exchange(m_live, std::nullopt);
    if (!decoded) {
        m_raster = std::move(set_aside);
        m_live = std::move(live_aside);
        return std::unexpected(decoded.error());
    }

    const std::uint64_t pending = queued_rows(set_aside.events);
    const std::uint64_t rows = covered * sstv::mode_spec(m_mode).lines_per_group;
    // The reader's old queue replaces the events of the re-decode, so no row is announced twice.
    // Rows still queued count only when popped: 16 covered groups of one line with 3 rows queued
    // start at 13 and reach 16.
    m_raster.events = std::move(set_aside.events);
    m_raster.rows_counted = rows > pending ? rows - pending : 0;
    m_raster.state = DecoderState::receiving(m_raster.rows_counted);
    // Live decoding goes on from a copy that starts where the first uncovered group does, rounded
    // down to a whole sample.
    m_live = m_rebuild->copy_from(base::saturating_floor<std::uint64_t>(*resume));
    raise_revision();
    return covered;
}

void RxDecoder::refine_slant_live() {
    const std::uint64_t next = m_raster.next_group;
    if (!m_refine_slant || !m_rebuild || next < MIN_REFINE_GROUPS) {
        return;
    }
    const std::optional<SlantFit> fit =
        fit_slant(static_cast<double>(m_sample_rate), m_profile.line_period_ps, m_profile.sync_centre,
                  m_track.observations);
    if (!fit) {
        return;
    }
    // Pushed before the spacing check, so that fits made between two re-decodes count towards the
    // mean as well.
    m_fitted_rates.push(fit->rate);
    // At most one re-decode per 8 groups: next_group < last_refinement + 8 stops here.
    if (m_last_refinement &&
        (next < *m_last_refinement || next - *m_last_refinement < REFINE_SPACING_GROUPS)) {
        return;
    }
    const double mean = mean_of(m_fitted_rates);
    const double deviation_ppm = std::abs(mean / clock_checked().rate - 1.0) * 1e6;
    const double threshold_ppm =
        std::max(THRESHOLD_PPM_GROUPS / static_cast<double>(next), MIN_THRESHOLD_PPM);
    if (deviation_ppm < threshold_ppm) {
        return;
    }
    const auto redecoded = redecode_with_clock(fit->start, mean, next);
    if (!redecoded) {
        return;  // the old clock stays; the next group tries again
    }
    // The spacing counts from the groups covered, which can be fewer than next: 14 covered at
    // group 16 allow another re-decode from group 22.
    m_last_refinement = *redecoded;
    m_fitted_rates.clear();
    m_track.deviations.clear();
    m_track.last_shift_group.reset();
    m_raster.events.push_back(DecoderEvent::clock_refined(*redecoded, mean));
}

}  // namespace tessaron::rx
