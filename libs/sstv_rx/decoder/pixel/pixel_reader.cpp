/*
 * Turns staged frequencies into pixel levels. A pixel's window is placed by the line clock, grown
 * when the noise gauge asks for more samples, slid clear of the scan's ends, and its mean
 * frequency mapped to a level. Single pixels and whole deep-noise rows both pass through the same
 * window code, so a change there reaches both. The gauge is shared state: measuring a sync pulse
 * changes the averaging length and clipping limits of the reads that follow.
 */
#include "sstv_rx/decoder/pixel/pixel_reader.hpp"

#include "base/saturating.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint64_t PS_PER_SECOND = 1'000'000'000'000;

// `window` grown about its middle to `samples` long; unchanged when it is already as long.
SampleWindow widened(const SampleWindow& window, double samples) {
    // Windows are half open, so {242, 247} holds 5 samples about the middle 244.5. Grown to 9 it
    // becomes {240, 249}. Both ends are rounded up alike, which keeps the length within one sample
    // of the request. Near the first samples the new start can fall below zero, hence the
    // saturating conversion.
    const auto length = static_cast<double>(window.hi - window.lo);
    if (samples <= length) {
        return window;
    }
    const double middle = static_cast<double>(window.lo + window.hi) / 2.0;
    return {base::saturating_ceil<std::uint64_t>(middle - samples / 2.0),
            base::saturating_ceil<std::uint64_t>(middle + samples / 2.0)};
}

}  // namespace

PixelReader::PixelReader(sstv::SstvMode mode, const sstv::RxRasterProfile& profile)
    : m_mode(mode),
      m_profile(profile),
      m_width(sstv::mode_spec(mode).width),
      m_narrow(sstv::mode_spec(mode).narrow) {
    // The rows are sized once and reused for each group. read_deep_row takes its column count from
    // long_hz, so these sizes must stay equal to the picture's width.
    for (DeepRow& row : m_deep_rows) {
        row.long_hz.resize(m_width);
        row.short_hz.resize(m_width);
        row.kept_hz.resize(m_width);
    }
}

double PixelReader::pixel_seconds(std::uint64_t segment_length) const {
    // A scan of 320,000,000,000 ps across 320 pixels gives 0.001 s a pixel.
    return static_cast<double>(segment_length) / static_cast<double>(m_width) /
           static_cast<double>(PS_PER_SECOND);
}

DecoderError PixelReader::unstaged_error(const PixelSource& source, std::uint64_t lo) const {
    const SampleStaging& staging = source.staging;
    // With samples 200 to 299 staged, a window from 194 names 194, one from 298 names 300 because
    // its own start is held, and one from 322 names 322.
    const std::uint64_t sample = lo < staging.base() ? lo : std::max(lo, staging.end());
    return source.redecoding ? DecoderError::insufficient_staged_data(sample)
                             : DecoderError::sample_discarded(sample);
}

std::expected<double, DecoderError> PixelReader::mean_hz(const PixelSource& source,
                                                         const SampleWindow& window) const {
    const std::optional<double> sum = source.staging.frequency_sum_hz(window.lo, window.hi);
    if (!sum) {
        return std::unexpected(unstaged_error(source, window.lo));
    }
    // The window must hold at least one sample, since its length is the divisor.
    return *sum / static_cast<double>(window.hi - window.lo);
}

std::expected<double, DecoderError> PixelReader::clipped_mean_hz_of(const PixelSource& source,
                                                                    const SampleWindow& window) const {
    const auto codes = source.staging.frequency_runs(window.lo, window.hi);
    if (!codes) {
        return std::unexpected(unstaged_error(source, window.lo));
    }
    // Both limits come from the gauge, so the same window can give another mean once more sync
    // pulses have been observed.
    return clipped_mean_hz(*codes, m_noise.clip_hz(), m_noise.repeat_hz());
}

std::expected<std::uint8_t, DecoderError> PixelReader::pixel_value(const PixelSource& source,
                                                                   std::uint64_t group,
                                                                   std::uint64_t segment_start,
                                                                   std::uint64_t segment_length,
                                                                   std::uint64_t j) const {
    // The last argument says the scan is not a colour difference. read_columns sets that flag by
    // channel and works out the averaging once per scan instead of once per pixel.
    return averaged_pixel_value(
        source, group, segment_start, segment_length, j,
        m_noise.averaging_samples(source.clock.rate, pixel_seconds(segment_length), false));
}

std::expected<std::uint8_t, DecoderError> PixelReader::averaged_pixel_value(
    const PixelSource& source, std::uint64_t group, std::uint64_t segment_start, std::uint64_t segment_length,
    std::uint64_t j, double averaging) const {
    const auto means = pixel_means(source, group, segment_start, segment_length, j, averaging, false);
    if (!means) {
        return std::unexpected(means.error());
    }
    return pixel_level(means->long_hz, m_narrow);
}

std::expected<PixelReader::PixelMeans, DecoderError> PixelReader::pixel_means(
    const PixelSource& source, std::uint64_t group, std::uint64_t segment_start, std::uint64_t segment_length,
    std::uint64_t j, double averaging, bool with_short) const {
    const LineClock& clock = source.clock;
    // This is the pixel's own window before noise or guard is considered; both later windows grow
    // from it.
    const auto window =
        pixel_window_under(clock, m_profile.line_period_ps, m_width, group, segment_start, segment_length, j);
    if (!window) {
        return std::unexpected(window.error());
    }
    // Near a scan's ends the demodulated frequency still glides from or into the neighbouring tone.
    const auto interior = scan_interior_under(clock, m_profile.line_period_ps, group, segment_start,
                                              segment_length, samples_in(m_scan_edge_guard_ps, clock.rate));
    if (!interior) {
        return std::unexpected(interior.error());
    }
    // In noise the window grows about the pixel, and a clipped mean reads it.
    const SampleWindow noisy = widened(*window, averaging);
    // An averaging length no longer than the pixel's window leaves it unchanged, and the plain
    // mean is enough. With a 5-sample window, an averaging of 4 ends here and one of 9 goes on to
    // the clipped mean.
    if (noisy == *window) {
        const auto plain_hz = mean_hz(source, slide_inside(*window, *interior));
        if (!plain_hz) {
            return std::unexpected(plain_hz.error());
        }
        return PixelMeans{*plain_hz, *plain_hz, static_cast<double>(window->hi - window->lo)};
    }
    // Sliding comes after widening, because a window that was clear of the scan's ends may reach
    // into the glide once it has grown.
    const auto long_hz = clipped_mean_hz_of(source, slide_inside(noisy, *interior));
    if (!long_hz) {
        return std::unexpected(long_hz.error());
    }
    // Only deep rows ask for the short mean; other reads return here and save a second pass over
    // the staging.
    if (!with_short) {
        return PixelMeans{*long_hz, *long_hz, static_cast<double>(noisy.hi - noisy.lo)};
    }
    // Grown from the pixel's window and not cut from the long one, so it shares the same middle
    // and never has fewer samples than the pixel's own window.
    const SampleWindow short_window = widened(*window, averaging * NoiseGauge::SHORT_WINDOW_SHARE);
    const auto short_hz = clipped_mean_hz_of(source, slide_inside(short_window, *interior));
    if (!short_hz) {
        return std::unexpected(short_hz.error());
    }
    return PixelMeans{*long_hz, *short_hz, static_cast<double>(short_window.hi - short_window.lo)};
}

std::optional<PixelReader::RowFailure> PixelReader::read_deep_row(const PixelSource& source,
                                                                  std::uint64_t group,
                                                                  const sstv::ScanSlot& slot,
                                                                  double averaging, std::size_t scan) {
    DeepRow& row = m_deep_rows[scan];
    // `scan` indexes m_deep_rows and must be below MAX_SCANS, which read_columns asserts at
    // compile time.
    for (std::size_t j = 0; j < row.long_hz.size(); ++j) {
        const auto means = pixel_means(source, group, slot.start, slot.length, j, averaging, true);
        if (!means) {
            // read_columns passes the gauge only the columns before the earliest failure of any
            // deep scan, so what later columns still hold from a former group is not used.
            return RowFailure{j, means.error()};
        }
        row.long_hz[j] = means->long_hz;
        row.short_hz[j] = means->short_hz;
        // One length stands for the whole row: each pixel overwrites it and the last one read
        // remains.
        row.short_samples = means->short_samples;
    }
    return std::nullopt;
}

void PixelReader::observe_noise(const PixelSource& source, std::uint64_t group) {
    const LineClock& clock = source.clock;
    // A quarter of the pulse on each side of its centre keeps the transitions at its edges from
    // counting as noise. A 4 ms pulse is read for 2 ms, 16 samples at 8 kHz. The subtraction below
    // is unsigned, so the centre must lie at least a quarter pulse into the group.
    const std::uint64_t quarter = m_profile.sync_length / 4;
    const auto lo = group_position(clock, group, m_profile.line_period_ps, m_profile.sync_centre - quarter);
    const auto hi = group_position(clock, group, m_profile.line_period_ps, m_profile.sync_centre + quarter);
    // A position that cannot be computed, like a pulse that is not staged, leaves the gauge as it
    // was; no error is reported.
    if (!lo || !hi) {
        return;
    }
    if (const auto codes = source.staging.frequency_runs(base::saturating_ceil<std::uint64_t>(*lo),
                                                         base::saturating_ceil<std::uint64_t>(*hi))) {
        m_noise.observe(*codes, clock.rate);
    }
}

}  // namespace tessaron::rx
