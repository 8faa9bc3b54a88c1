// Decoding the picture again with a corrected clock: the picture so far while it still arrives,
// and the whole picture once it is complete. The rebuild decides when and under which clock.
#include <algorithm>
#include <deque>
#include <utility>

#include "base/invariant.hpp"
#include "base/saturating.hpp"
#include "sstv_rx/decoder/rx_decoder.hpp"

namespace tessaron::rx {
namespace {

// Applies a corrected clock to groups already received, reading them from the rebuild staging,
// which stands in for the live staging meanwhile and is then put back. During reception,
// refine_slant_live asks for a fit and redecode_with_clock applies it, after which live decoding
// goes on from the new clock. After completion, rebuild_after_complete makes the same swap for the
// whole picture. Both make their checks before touching the raster, and a failed decode gets the
// old raster back.
std::size_t queued_rows(const std::deque<DecoderEvent>& events) {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(),
                      [](const DecoderEvent& event) { return event.kind == DecoderEventKind::RowDecoded; }));
}

}  // namespace

// Returns the number of groups covered, which can be below `groups`: with 16 decoded, a result of
// 15 makes group 15 the next one to decode.
std::expected<std::uint64_t, DecoderError> RxDecoder::redecode_with_clock(double start, double rate,
                                                                          std::uint64_t groups) {
    base::check_invariant(m_rebuild.has_value(), "staging checked by the caller");
    const LineClock clock{start, rate};
    const std::size_t width = sstv::mode_spec(m_mode).width;
    const std::uint64_t covered = m_rebuilder.covered_groups(*m_rebuild, clock, groups);
    if (covered == 0) {
        return std::unexpected(DecoderError{DecoderErrorKind::InsufficientStagedSync});
    }
    // Where live decoding resumes; computed first so that a failure leaves everything untouched.
    const auto resume = group_position(clock, covered, m_profile.line_period_ps, 0);
    if (!resume) {
        return std::unexpected(resume.error());
    }

    const std::uint64_t rows = covered * sstv::mode_spec(m_mode).lines_per_group;
    // With nobody watching, no pixels are decoded again: rows already written keep the old clock,
    // and only the noise readings, the counters and the live staging move to the new one.
    if (!m_live_picture_shown) {
        m_raster.clock = clock;
        observe_noise_again(covered);
        m_raster.next_group = covered;
        m_raster.pending_row.reset();
        const std::uint64_t pending = queued_rows(m_raster.events);
        // Popping a RowDecoded event counts its row, so rows still queued are left out here: 16
        // rows with 3 queued give 13, and the three pops bring it to 16. The zero floor keeps the
        // unsigned difference from wrapping when more rows are queued than covered.
        m_raster.rows_counted = rows > pending ? rows - pending : 0;
        m_raster.state = DecoderState::receiving(m_raster.rows_counted);
        m_live = m_rebuild->copy_from(base::saturating_floor<std::uint64_t>(*resume));
        raise_revision();
        return covered;
    }

    DecoderRaster set_aside =
        std::exchange(m_raster, new_decoder_raster(width, sstv::mode_spec(m_mode).height));
    m_raster.clock = clock;
    std::optional<SampleStaging> live_aside = std::exchange(m_live, std::exchange(m_rebuild, std::nullopt));
    m_redecoding = true;
    const std::expected<void, DecoderError> decoded = decode_lines_until(covered);
    m_redecoding = false;
    base::check_invariant(m_live.has_value(), "staged buffer installed above");
    // The live staging stays empty for now because the outcomes differ: a failure restores the old
    // one, while success cuts a new one at the resume position.
    m_rebuild = std::exchange(m_live, std::nullopt);
    if (!decoded) {
        m_raster = std::move(set_aside);
        m_live = std::move(live_aside);
        return std::unexpected(decoded.error());
    }

    const std::uint64_t pending = queued_rows(set_aside.events);
    // The queue moves to the new raster, or rows not yet reported would be lost.
    m_raster.events = std::move(set_aside.events);
    m_raster.rows_counted = rows > pending ? rows - pending : 0;
    m_raster.state = DecoderState::receiving(m_raster.rows_counted);
    m_live = m_rebuild->copy_from(base::saturating_floor<std::uint64_t>(*resume));
    raise_revision();
    return covered;
}

// Lends the rebuild staging as the live source while the reader observes groups 0 to `groups` - 1,
// then returns both stagings to their places.
void RxDecoder::observe_noise_again(std::uint64_t groups) {
    std::optional<SampleStaging> live_aside = std::exchange(m_live, std::exchange(m_rebuild, std::nullopt));
    m_redecoding = true;
    for (std::uint64_t group = 0; group < groups; ++group) {
        m_reader.observe_noise(live_source(), group);
    }
    m_redecoding = false;
    m_rebuild = std::exchange(m_live, std::move(live_aside));
}

void RxDecoder::refine_slant_live() {
    if (!m_refine_slant || !m_rebuild) {
        return;
    }
    const std::uint64_t next = m_raster.next_group;
    const std::optional<LiveRefit> refit =
        m_rebuilder.plan_live(m_tracker.state().observations, clock_checked().rate, next);
    if (!refit) {
        return;
    }
    const auto redecoded = redecode_with_clock(refit->start, refit->rate, next);
    if (!redecoded) {
        return;  // the old clock stays; the next group tries again
    }
    // Only a successful redecode gets here, so a failed one leaves the tracker's deviations and
    // the event queue alone.
    m_rebuilder.refined(*redecoded);
    m_tracker.restart_deviations();
    m_raster.events.push_back(DecoderEvent::clock_refined(*redecoded, refit->rate));
}

std::expected<RebuildReport, DecoderError> RxDecoder::rebuild_after_complete() {
    if (!m_rebuild) {
        return std::unexpected(DecoderError{DecoderErrorKind::StagingDisabled});
    }
    if (m_raster.state.kind != DecoderStateKind::Complete) {
        return std::unexpected(DecoderError{DecoderErrorKind::RxNotComplete});
    }
    const auto plan = m_rebuilder.plan_after_complete(*m_rebuild, clock_checked(), m_reader.noise().deep());
    if (!plan) {
        return std::unexpected(plan.error());
    }
    const SlantFit& fit = plan->fit;

    base::check_invariant(m_rebuild.has_value(), "staging checked above");
    const std::size_t width = sstv::mode_spec(m_mode).width;
    // The planned trim must be in place before decoding; it stays after success and is undone on
    // failure.
    const std::uint64_t trim_before = std::exchange(m_scan_trim_ps, plan->scan_trim_ps);
    DecoderRaster set_aside =
        std::exchange(m_raster, new_decoder_raster(width, sstv::mode_spec(m_mode).height));
    m_raster.clock = fit.clock();
    std::optional<SampleStaging> live_aside = std::exchange(m_live, std::exchange(m_rebuild, std::nullopt));
    m_redecoding = true;
    const std::expected<void, DecoderError> decoded = decode_lines_until(group_count());
    m_redecoding = false;
    // Both stagings go back before the result is checked, so a failed rebuild can be tried again
    // once more samples are staged.
    m_rebuild = std::exchange(m_live, std::move(live_aside));
    if (!decoded) {
        m_raster = std::move(set_aside);
        m_scan_trim_ps = trim_before;
        return std::unexpected(decoded.error());
    }
    // Set directly, since decode_lines_until queues no events whose popping would count the rows.
    m_raster.rows_counted = sstv::mode_spec(m_mode).lines;
    m_raster.state = DecoderState::complete();
    raise_revision();
    return RebuildReport{m_revision, fit.rate, fit.ppm, fit.rms, fit.start, fit.inliers};
}

}  // namespace tessaron::rx
