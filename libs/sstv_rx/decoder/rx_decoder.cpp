#include "sstv_rx/decoder/rx_decoder.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "base/invariant.hpp"
#include "base/saturating.hpp"
#include "base/uint128.hpp"
#include "sstv_rx/decoder/pixel_map.hpp"

namespace tessaron::rx {
namespace {

using u128 = base::Uint128;

constexpr std::uint64_t PS_PER_SECOND = 1'000'000'000'000;
constexpr std::uint64_t REBUILD_TAIL_SECONDS = 25;

// `window` grown about its middle to `samples` long; unchanged when it is already as long.
SampleWindow widened(const SampleWindow& window, double samples) {
    const auto length = static_cast<double>(window.hi - window.lo);
    if (samples <= length) {
        return window;
    }
    const double middle = static_cast<double>(window.lo + window.hi) / 2.0;
    return {base::saturating_ceil<std::uint64_t>(middle - samples / 2.0),
            base::saturating_ceil<std::uint64_t>(middle + samples / 2.0)};
}

std::uint64_t groups_of(const sstv::ModeSpec& spec) {
    return spec.lines / spec.lines_per_group;
}

// ⌈G × P × r ÷ 10^12⌉, exact.
std::uint64_t samples_spanned(const sstv::ModeSpec& spec, std::uint32_t sample_rate) {
    const u128 product = static_cast<u128>(groups_of(spec)) * spec.line_period_ps * sample_rate;
    return static_cast<std::uint64_t>((product + PS_PER_SECOND - 1) / PS_PER_SECOND);
}

}  // namespace

RxDecoder::RxDecoder(sstv::SstvMode mode, const sstv::RxRasterProfile& profile, std::uint32_t sample_rate,
                     bool started_by_vis, bool refine_slant)
    : m_profile(profile),
      m_sync_lag_ps(rx::sync_lag_ps(mode)),
      m_started_by_vis(started_by_vis),
      m_refine_slant(refine_slant),
      m_raster(new_decoder_raster(sstv::mode_spec(mode).width, sstv::mode_spec(mode).height)),
      m_sample_rate(sample_rate),
      m_mode(mode),
      m_group_count(groups_of(sstv::mode_spec(mode))),
      m_picture_samples(samples_spanned(sstv::mode_spec(mode), sample_rate)) {
    for (DeepRow& row : m_deep_rows) {
        row.long_hz.resize(sstv::mode_spec(mode).width);
        row.short_hz.resize(sstv::mode_spec(mode).width);
        row.kept_hz.resize(sstv::mode_spec(mode).width);
    }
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

void RxDecoder::raise_revision() {
    if (m_revision < std::numeric_limits<std::uint64_t>::max()) {
        ++m_revision;
    }
}

std::expected<SampleWindow, DecoderError> RxDecoder::pixel_window(std::uint64_t group,
                                                                  std::uint64_t segment_start,
                                                                  std::uint64_t segment_length,
                                                                  std::uint64_t j) const {
    return pixel_window_under(clock_checked(), m_profile.line_period_ps, sstv::mode_spec(m_mode).width, group,
                              segment_start, segment_length, j);
}

DecoderError RxDecoder::unstaged_error(std::uint64_t lo) const {
    const SampleStaging& live = live_checked();
    const std::uint64_t sample = lo < live.base() ? lo : std::max(lo, live.end());
    return m_redecoding ? DecoderError::insufficient_staged_data(sample)
                        : DecoderError::sample_discarded(sample);
}

std::expected<double, DecoderError> RxDecoder::staged_mean_hz(const SampleWindow& window) const {
    const std::optional<double> sum = live_checked().frequency_sum_hz(window.lo, window.hi);
    if (!sum) {
        return std::unexpected(unstaged_error(window.lo));
    }
    return *sum / static_cast<double>(window.hi - window.lo);
}

std::expected<std::uint8_t, DecoderError> RxDecoder::pixel_value(std::uint64_t group,
                                                                 std::uint64_t segment_start,
                                                                 std::uint64_t segment_length,
                                                                 std::uint64_t j) const {
    return averaged_pixel_value(
        group, segment_start, segment_length, j,
        m_noise.averaging_samples(clock_checked().rate, pixel_seconds(segment_length), false));
}

double RxDecoder::pixel_seconds(std::uint64_t segment_length) const {
    return static_cast<double>(segment_length) / static_cast<double>(sstv::mode_spec(m_mode).width) /
           static_cast<double>(PS_PER_SECOND);
}

std::expected<std::uint8_t, DecoderError> RxDecoder::averaged_pixel_value(std::uint64_t group,
                                                                          std::uint64_t segment_start,
                                                                          std::uint64_t segment_length,
                                                                          std::uint64_t j,
                                                                          double averaging) const {
    const auto means = pixel_means(group, segment_start, segment_length, j, averaging, false);
    if (!means) {
        return std::unexpected(means.error());
    }
    return pixel_level(means->long_hz, sstv::mode_spec(m_mode).narrow);
}

std::expected<RxDecoder::PixelMeans, DecoderError> RxDecoder::pixel_means(std::uint64_t group,
                                                                          std::uint64_t segment_start,
                                                                          std::uint64_t segment_length,
                                                                          std::uint64_t j, double averaging,
                                                                          bool with_short) const {
    const auto window = pixel_window(group, segment_start, segment_length, j);
    if (!window) {
        return std::unexpected(window.error());
    }
    // Near a scan's ends the demodulated frequency still glides from or into the neighbouring tone.
    const LineClock& clock = clock_checked();
    const auto interior = scan_interior_under(clock, m_profile.line_period_ps, group, segment_start,
                                              segment_length, samples_in(m_scan_edge_guard_ps, clock.rate));
    if (!interior) {
        return std::unexpected(interior.error());
    }
    // In noise the window grows about the pixel, and a clipped mean reads it.
    const SampleWindow noisy = widened(*window, averaging);
    if (noisy == *window) {
        const auto mean_hz = staged_mean_hz(slide_inside(*window, *interior));
        if (!mean_hz) {
            return std::unexpected(mean_hz.error());
        }
        return PixelMeans{*mean_hz, *mean_hz, static_cast<double>(window->hi - window->lo)};
    }
    const auto mean_hz = clipped_staged_mean_hz(slide_inside(noisy, *interior));
    if (!mean_hz) {
        return std::unexpected(mean_hz.error());
    }
    if (!with_short) {
        return PixelMeans{*mean_hz, *mean_hz, static_cast<double>(noisy.hi - noisy.lo)};
    }
    const SampleWindow short_window = widened(*window, averaging * NoiseGauge::SHORT_WINDOW_SHARE);
    const auto short_hz = clipped_staged_mean_hz(slide_inside(short_window, *interior));
    if (!short_hz) {
        return std::unexpected(short_hz.error());
    }
    return PixelMeans{*mean_hz, *short_hz, static_cast<double>(short_window.hi - short_window.lo)};
}

std::optional<RxDecoder::RowFailure> RxDecoder::read_deep_row(std::uint64_t group, const sstv::ScanSlot& slot,
                                                              double averaging, std::size_t scan) {
    DeepRow& row = m_deep_rows[scan];
    for (std::size_t j = 0; j < row.long_hz.size(); ++j) {
        const auto means = pixel_means(group, slot.start, slot.length, j, averaging, true);
        if (!means) {
            return RowFailure{j, means.error()};
        }
        row.long_hz[j] = means->long_hz;
        row.short_hz[j] = means->short_hz;
        row.short_samples = means->short_samples;
    }
    return std::nullopt;
}

std::expected<double, DecoderError> RxDecoder::clipped_staged_mean_hz(const SampleWindow& window) const {
    const auto codes = live_checked().frequency_runs(window.lo, window.hi);
    if (!codes) {
        return std::unexpected(unstaged_error(window.lo));
    }
    return clipped_mean_hz(*codes, m_noise.clip_hz(), m_noise.repeat_hz());
}

void RxDecoder::observe_noise(std::uint64_t group) {
    const LineClock& clock = clock_checked();
    const std::uint64_t quarter = m_profile.sync_length / 4;
    const auto lo = group_position(clock, group, m_profile.line_period_ps, m_profile.sync_centre - quarter);
    const auto hi = group_position(clock, group, m_profile.line_period_ps, m_profile.sync_centre + quarter);
    if (!lo || !hi) {
        return;
    }
    if (const auto codes = live_checked().frequency_runs(base::saturating_ceil<std::uint64_t>(*lo),
                                                         base::saturating_ceil<std::uint64_t>(*hi))) {
        m_noise.observe(*codes);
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
