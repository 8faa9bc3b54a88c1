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
    const base::Uint128 product =
        static_cast<base::Uint128>(spec.lines / spec.lines_per_group) * spec.line_period_ps * sample_rate;
    return static_cast<std::uint64_t>((product + PS_PER_SECOND - 1) / PS_PER_SECOND);
}

}  // namespace

RxDecoder::RxDecoder(sstv::SstvMode mode, const sstv::RxRasterProfile& profile, std::uint32_t sample_rate,
                     bool started_by_vis, bool refine_slant)
    : m_profile(profile),
      m_sync_lag_ps(rx::sync_lag_ps(mode)),
      m_started_by_vis(started_by_vis),
      m_refine_slant(refine_slant),
      m_groups(mode, profile, sample_rate),
      m_tracker(profile, sample_rate, m_sync_lag_ps, /*track_sync=*/true, /*stop_on_loss=*/true),
      m_reader(mode, profile),
      m_rebuilder(mode, profile, sample_rate, m_sync_lag_ps),
      m_raster(new_decoder_raster(sstv::mode_spec(mode).width, sstv::mode_spec(mode).height)),
      m_sample_rate(sample_rate),
      m_mode(mode),
      m_picture_samples(samples_spanned(sstv::mode_spec(mode), sample_rate)) {
    if (refine_slant) {
        m_rebuild_capacity = m_picture_samples + REBUILD_TAIL_SECONDS * sample_rate;
    }
}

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

const LineClock& RxDecoder::clock_checked() const {
    base::check_invariant(m_raster.clock.has_value(), "clock acquired");
    return *m_raster.clock;
}

const SampleStaging& RxDecoder::live_checked() const {
    base::check_invariant(m_live.has_value(), "input initialized");
    return *m_live;
}

PixelSource RxDecoder::live_source() const {
    return {live_checked(), clock_checked(), m_redecoding};
}

void RxDecoder::raise_revision() {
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
    if (event.kind == DecoderEventKind::RowDecoded) {
        ++m_raster.rows_counted;
        m_raster.state = m_raster.rows_counted == sstv::mode_spec(m_mode).lines
                             ? DecoderState::complete()
                             : DecoderState::receiving(m_raster.rows_counted);
    }
    return event;
}

}  // namespace tessaron::rx
