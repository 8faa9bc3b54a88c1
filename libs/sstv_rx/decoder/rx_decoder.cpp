/*
 * Turns staged samples into picture rows, one scan group at a time, and tells the reader about
 * them through a queue of events. create checks mode and sample rate before the constructor sizes
 * the stagings; a clock must be in the raster before a group is decoded. Live refinement,
 * re-decoding and the final rebuild are handed to helpers that work on the same raster and
 * stagings. The revision goes up after each decoded group and each successful re-decode, so a
 * reader can tell that the raster changed.
 */
#include "sstv_rx/decoder/rx_decoder.hpp"

#include <limits>

#include "base/invariant.hpp"
#include "base/uint128.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint64_t PS_PER_SECOND = 1'000'000'000'000;
constexpr std::uint64_t REBUILD_TAIL_SECONDS = 25;

// ⌈G × P × r ÷ 10^12⌉, exact.
std::uint64_t samples_spanned(const sstv::ModeSpec& spec, std::uint32_t sample_rate) {
    // The first factor is widened so that the whole product is computed in 128 bits: 256 groups of
    // 0.5 s at 192,000 Hz make about 2.5 × 10^19, more than 64 bits hold.
    const base::Uint128 product =
        static_cast<base::Uint128>(spec.lines / spec.lines_per_group) * spec.line_period_ps * sample_rate;
    return static_cast<std::uint64_t>((product + PS_PER_SECOND - 1) / PS_PER_SECOND);
}

// Present only with slant correction: the whole picture plus 25 s.
std::optional<std::size_t> rebuild_capacity(std::uint64_t picture_samples, std::uint32_t sample_rate,
                                            bool refine_slant) {
    if (!refine_slant) {
        return std::nullopt;
    }
    // At 48,000 Hz the tail adds 1,200,000 samples.
    return picture_samples + REBUILD_TAIL_SECONDS * sample_rate;
}

}  // namespace

// Members are initialised in the order of their declaration, so m_sync_lag_ps and
// m_picture_samples must be declared ahead of the members built from them.
RxDecoder::RxDecoder(sstv::SstvMode mode, const sstv::RxRasterProfile& profile, std::uint32_t sample_rate,
                     bool started_by_vis, bool refine_slant)
    : m_mode(mode),
      m_profile(profile),
      m_sample_rate(sample_rate),
      m_sync_lag_ps(rx::sync_lag_ps(mode)),
      m_started_by_vis(started_by_vis),
      m_refine_slant(refine_slant),
      m_picture_samples(samples_spanned(sstv::mode_spec(mode), sample_rate)),
      m_groups(mode, profile, sample_rate),
      m_tracker(profile, sample_rate, m_sync_lag_ps, /*track_sync=*/true, /*stop_on_loss=*/true),
      m_scans(mode, profile),
      m_refinement(mode, profile, sample_rate, m_sync_lag_ps),
      m_rebuild(mode, profile, sample_rate, m_sync_lag_ps),
      m_stagings(m_picture_samples, rebuild_capacity(m_picture_samples, sample_rate, refine_slant)),
      m_raster(new_decoder_raster(sstv::mode_spec(mode).width, sstv::mode_spec(mode).height)) {}

std::expected<RxDecoder, DecoderError> RxDecoder::create(sstv::SstvMode mode, std::uint32_t sample_rate,
                                                         bool started_by_vis, bool refine_slant) {
    const std::optional<sstv::RxRasterProfile> profile = sstv::rx_raster_profile(mode);
    if (!sstv::RASTER_MODES.contains(mode) || !profile) {
        return std::unexpected(DecoderError::unsupported_rx_mode(mode));
    }
    if (sample_rate == 0) {
        return std::unexpected(DecoderError{DecoderErrorKind::InvalidSampleRate});
    }
    return RxDecoder(mode, *profile, sample_rate, started_by_vis, refine_slant);
}

// The reference points into m_raster and must not be used once the raster or its clock is
// replaced.
const LineClock& RxDecoder::clock_checked() const {
    base::check_invariant(m_raster.clock.has_value(), "clock acquired");
    return *m_raster.clock;
}

void RxDecoder::raise_revision() {
    // Stops at the largest value instead of wrapping to 0, so the revision never goes backwards.
    if (m_revision < std::numeric_limits<std::uint64_t>::max()) {
        ++m_revision;
    }
}

std::optional<DecoderEvent> RxDecoder::pop_decoder_event() {
    if (m_raster.events.empty()) {
        return std::nullopt;
    }
    const DecoderEvent event = m_raster.events.front();
    m_raster.events.pop_front();
    // Rows count when the reader takes them, not when they are decoded: a picture of 256 lines
    // becomes complete as its 256th row event is popped. Other events leave the count and state
    // alone.
    if (event.kind == DecoderEventKind::RowDecoded) {
        ++m_raster.rows_counted;
        m_raster.state = m_raster.rows_counted == sstv::mode_spec(m_mode).lines
                             ? DecoderState::complete()
                             : DecoderState::receiving(m_raster.rows_counted);
    }
    return event;
}

std::expected<std::uint64_t, DecoderError> RxDecoder::decode_scan_group() {
    const LineClock& clock = clock_checked();
    const SampleStaging& live = m_stagings.live_checked();
    const std::uint64_t group = m_raster.next_group;
    if (auto decoded = m_scans.decode(m_raster, {live, clock, /*redecoding=*/false}); !decoded) {
        return std::unexpected(decoded.error());
    }
    raise_revision();
    // A group of this layout holds two rows: for group 3 the call returns row 6 and leaves row 7
    // pending.
    if (m_profile.layout == sstv::ColorLayout::PairYcc) {
        m_raster.pending_row = group * 2 + 1;
    }
    const auto group_start = m_scans.group_start(clock, group);
    if (!group_start) {
        return std::unexpected(group_start.error());
    }
    // Samples before this group's start are given up; those from its start on stay staged.
    m_stagings.discard_live_before(*group_start);
    return group * sstv::mode_spec(m_mode).lines_per_group;
}

std::expected<void, DecoderError> RxDecoder::decode_lines_until(std::uint64_t target) {
    while (m_raster.next_group < target) {
        const auto row = decode_scan_group();
        if (!row) {
            return std::unexpected(row.error());
        }
        // Nobody collects the second row of a pair here, so it is dropped before the next group.
        m_raster.pending_row.reset();
    }
    return {};
}

void RxDecoder::refine_slant_live() {
    if (m_refine_slant && m_refinement.refine(redecode_parts(), m_tracker)) {
        raise_revision();
    }
}

std::expected<std::uint64_t, DecoderError> RxDecoder::redecode_with_clock(double start, double rate,
                                                                          std::uint64_t groups) {
    const auto covered = m_refinement.redecode_with_clock(redecode_parts(), start, rate, groups);
    // A failure is passed on without a new revision.
    if (covered) {
        raise_revision();
    }
    return covered;
}

std::expected<RebuildReport, DecoderError> RxDecoder::rebuild_after_complete() {
    const auto fit = m_rebuild.rebuild(redecode_parts());
    if (!fit) {
        return std::unexpected(fit.error());
    }
    // Raised before the report is built, so that the report carries the revision of the rebuilt
    // raster.
    raise_revision();
    return RebuildReport{m_revision, fit->rate, fit->ppm, fit->rms, fit->start, fit->inliers};
}

}  // namespace tessaron::rx
