/*
 * Moves a picture in progress onto a corrected clock without disturbing what its consumer has yet
 * to read. The refinement asks the rebuild planner for a refit, re-reads the covered groups from
 * the rebuild staging, then points the raster and the live staging at the same group so that the
 * next live decode continues there. The raster, stagings and scans are borrowed from the caller
 * for each call, while the planner and the shown flag persist between calls.
 */
#include "sstv_rx/decoder/live_refinement.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "base/invariant.hpp"
#include "base/saturating.hpp"
#include "sstv_rx/decoder/sync/clock_math.hpp"

namespace tessaron::rx {
namespace {

std::uint64_t queued_rows(const std::deque<DecoderEvent>& events) {
    return static_cast<std::uint64_t>(
        std::count_if(events.begin(), events.end(),
                      [](const DecoderEvent& event) { return event.kind == DecoderEventKind::RowDecoded; }));
}

// The raster decoding live from group `covered` on, its rows counted but for those still queued.
void continue_live_from(DecoderRaster& raster, std::uint64_t covered, std::uint64_t rows) {
    // Rows with an event still queued are left out of the count. With three groups of two rows and
    // one row queued, 6 − 1 gives 5; more queued than covered gives 0 instead of wrapping around.
    raster.next_group = covered;
    const std::uint64_t pending = queued_rows(raster.events);
    raster.rows_counted = rows > pending ? rows - pending : 0;
    raster.state = DecoderState::receiving(raster.rows_counted);
}

}  // namespace

LiveRefinement::LiveRefinement(sstv::SstvMode mode, const sstv::RxRasterProfile& profile,
                               std::uint32_t sample_rate, std::uint64_t sync_lag_ps)
    : m_mode(mode),
      m_line_period_ps(profile.line_period_ps),
      m_rebuild(mode, profile, sample_rate, sync_lag_ps) {}

bool LiveRefinement::refine(const RedecodeParts& parts, SyncTracker& tracker) {
    if (!parts.stagings.rebuild()) {
        return false;
    }
    base::check_invariant(parts.raster.clock.has_value(), "clock acquired");
    const std::uint64_t next = parts.raster.next_group;
    const std::optional<LiveRefit> refit =
        m_rebuild.plan_live(tracker.state().observations, parts.raster.clock->rate, next);
    if (!refit) {
        return false;
    }
    // `next` is only an upper limit: the result may be smaller, and from here on that smaller
    // count is the one recorded and announced.
    const auto redecoded = redecode_with_clock(parts, refit->start, refit->rate, next);
    if (!redecoded) {
        return false;  // the old clock stays; the next group tries again
    }
    // Recorded only after success, so a failed attempt does not postpone the next one.
    m_rebuild.refined(*redecoded);
    tracker.restart_deviations();
    // Queued last, behind the row events carried over from before the re-decode.
    parts.raster.events.push_back(DecoderEvent::clock_refined(*redecoded, refit->rate));
    return true;
}

std::expected<std::uint64_t, DecoderError> LiveRefinement::redecode_with_clock(const RedecodeParts& parts,
                                                                               double start, double rate,
                                                                               std::uint64_t groups) {
    base::check_invariant(parts.stagings.rebuild().has_value(), "staging checked by the caller");
    const SampleStaging& staging = *parts.stagings.rebuild();
    const LineClock clock{start, rate};
    const std::uint64_t covered = m_rebuild.covered_groups(staging, clock, groups);
    if (covered == 0) {
        return std::unexpected(DecoderError{DecoderErrorKind::InsufficientStagedSync});
    }
    // Where live decoding resumes; computed first so that a failure leaves everything untouched.
    const auto resume = group_position(clock, covered, m_line_period_ps, 0);
    if (!resume) {
        return std::unexpected(resume.error());
    }

    const sstv::ModeSpec& spec = sstv::mode_spec(m_mode);
    const std::uint64_t rows = covered * spec.lines_per_group;
    DecoderRaster& raster = parts.raster;
    if (!m_live_picture_shown) {
        // Must be set before the noise is measured, which reads its timing from the raster.
        raster.clock = clock;
        observe_noise_again(parts, staging, covered);
        // This raster is kept, not replaced, so a row left pending under the old clock has to be
        // dropped by hand.
        raster.pending_row.reset();
    } else {
        DecoderRaster set_aside = std::exchange(raster, new_decoder_raster(spec.width, spec.height));
        raster.clock = clock;
        if (auto decoded = parts.scans.decode_again(raster, staging, covered); !decoded) {
            raster = std::move(set_aside);
            return std::unexpected(decoded.error());
        }
        // The old queue replaces whatever the new raster gathered, so unread events survive and
        // rows are not announced twice.
        raster.events = std::move(set_aside.events);
    }
    continue_live_from(raster, covered, rows);
    // Rounding down keeps the sample in which the group begins: a start at 1234.7 resumes from
    // 1234.
    parts.stagings.resume_live_from(base::saturating_floor<std::uint64_t>(*resume));
    return covered;
}

void LiveRefinement::observe_noise_again(const RedecodeParts& parts, const SampleStaging& staging,
                                         std::uint64_t groups) {
    const PixelSource source{staging, *parts.raster.clock, /*redecoding=*/true};
    for (std::uint64_t group = 0; group < groups; ++group) {
        parts.scans.reader().observe_noise(source, group);
    }
}

}  // namespace tessaron::rx
