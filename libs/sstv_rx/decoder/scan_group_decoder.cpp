/*
 * Turns the staged samples of one line group into rows of a raster that the caller owns and passes
 * in. A decode measures the noise, counts a live group towards the scan trim, reads the pixels by
 * colour layout, filters the new rows and then advances next_group. decode_again repeats this over
 * a kept staging up to a target group. The noise gauge and the trim live in this object and carry
 * over from group to group, while the clock and samples come with each call. Raising revisions,
 * keeping pending rows and discarding samples are left to the caller.
 */
#include "sstv_rx/decoder/scan_group_decoder.hpp"

#include <algorithm>
#include <array>

#include "base/invariant.hpp"
#include "base/saturating.hpp"
#include "sstv_rx/decoder/pixel/pixel_map.hpp"
#include "sstv_rx/decoder/sync/clock_math.hpp"

namespace tessaron::rx {
namespace {

// The gap between the two limits is a band in which the tone is not trusted: 1,699.9 Hz is R−Y,
// 2,100 Hz is B−Y, and 1,800 Hz is settled by other means.
constexpr double BLUE_SEPARATOR_HZ = 2100.0;
constexpr double RED_SEPARATOR_HZ = 1700.0;

// Meaningful only for a real plane; None would give RedDiff, so separator_plane rules it out
// beforehand.
ChromaPlane opposite(ChromaPlane plane) {
    return plane == ChromaPlane::RedDiff ? ChromaPlane::BlueDiff : ChromaPlane::RedDiff;
}

// Silently ignores a pixel outside the picture, which keeps the layouts free of bounds checks of
// their own.
void put_pixel(DecoderRaster& raster, std::uint64_t row, std::uint64_t column, const sstv::Rgb& rgb) {
    sstv::RgbPicture& picture = raster.picture;
    if (row < picture.height && column < picture.width) {
        picture.at(static_cast<std::size_t>(column), static_cast<std::size_t>(row)) = rgb;
    }
}

}  // namespace

// The reader and the live tally are built from the same profile, so both work on one nominal
// timing; the trim starts at 0 until a measurement replaces it.
ScanGroupDecoder::ScanGroupDecoder(sstv::SstvMode mode, const sstv::RxRasterProfile& profile)
    : m_mode(mode), m_profile(profile), m_reader(mode, profile), m_live_fill(profile) {}

// Which colour difference this line carries, from the mean frequency of its separator tone.
std::expected<ChromaPlane, DecoderError> ScanGroupDecoder::separator_plane(const DecoderRaster& raster,
                                                                           const PixelSource& source,
                                                                           std::uint64_t group) const {
    // An alternating layout can't be read without a separator slot, as nothing else in the line
    // names its plane.
    if (!m_profile.separator) {
        return std::unexpected(DecoderError::unsupported_rx_mode(m_mode));
    }
    // The window is placed with the clock of the source, so a repeated decode under a corrected
    // clock also looks for the tone in the corrected place.
    const auto window =
        separator_window_under(source.clock, m_profile.line_period_ps, group, *m_profile.separator);
    if (!window) {
        return std::unexpected(window.error());
    }
    const auto mean = m_reader.mean_hz(source, *window);
    if (!mean) {
        return std::unexpected(mean.error());
    }
    if (*mean >= BLUE_SEPARATOR_HZ) {
        return ChromaPlane::BlueDiff;
    }
    if (*mean < RED_SEPARATOR_HZ) {
        return ChromaPlane::RedDiff;
    }
    // Takes the plane opposite to the last decoded line: 1,800 Hz after B−Y gives R−Y. Two clear
    // B−Y tones in a row are still both taken as B−Y, since the tone is asked first.
    if (raster.chroma_hint != ChromaPlane::None) {
        return opposite(raster.chroma_hint);
    }
    // The raster tables put R−Y on even groups and B−Y on odd ones.
    return group % 2 == 0 ? ChromaPlane::RedDiff : ChromaPlane::BlueDiff;
}

std::expected<void, DecoderError> ScanGroupDecoder::decode_alternating_chroma(DecoderRaster& raster,
                                                                              const PixelSource& source,
                                                                              std::uint64_t group) {
    // Settled before any pixel is read, because it selects the plane that the scan is written to.
    const auto plane = separator_plane(raster, source, group);
    if (!plane) {
        return std::unexpected(plane.error());
    }
    std::vector<std::uint8_t>& written = *plane == ChromaPlane::RedDiff ? raster.red_diff : raster.blue_diff;
    // The profile times the colour-difference scan as R−Y; B−Y lines use the same timing.
    const auto decoded = m_reader.read_columns<2>(
        source, group, {{{sstv::ScanChannel::Y, 0}, {sstv::ScanChannel::Ry, 0}}}, m_scan_trim_ps,
        [&](std::uint64_t j, const std::array<std::uint8_t, 2>& v) {
            // Must come before put_pixel, which takes both differences from the raster; only one
            // of them is new, the other dates from an earlier line or is still the initial 128.
            written[j] = v[1];
            put_pixel(raster, group, j, ycbcr_to_rgb(v[0], raster.red_diff[j], raster.blue_diff[j]));
        });
    // A failed line leaves the hint alone, so a retry judges an unclear tone against the same
    // predecessor.
    if (decoded) {
        raster.chroma_hint = *plane;
    }
    return decoded;
}

std::expected<void, DecoderError> ScanGroupDecoder::decode_line_ycc(DecoderRaster& raster,
                                                                    const PixelSource& source,
                                                                    std::uint64_t group) {
    // Each row has its own pair of colour differences, so nothing is carried over between lines.
    return m_reader.read_columns<3>(
        source, group, {{{sstv::ScanChannel::Y, 0}, {sstv::ScanChannel::Ry, 0}, {sstv::ScanChannel::By, 0}}},
        m_scan_trim_ps, [&](std::uint64_t j, const std::array<std::uint8_t, 3>& v) {
            put_pixel(raster, group, j, ycbcr_to_rgb(v[0], v[1], v[2]));
        });
}

std::expected<void, DecoderError> ScanGroupDecoder::decode_pair_ycc(DecoderRaster& raster,
                                                                    const PixelSource& source,
                                                                    std::uint64_t group) {
    // Both rows of the group share the colour differences.
    return m_reader.read_columns<4>(source, group,
                                    {{{sstv::ScanChannel::Y, 0},
                                      {sstv::ScanChannel::Ry, 0},
                                      {sstv::ScanChannel::By, 0},
                                      {sstv::ScanChannel::Y, 1}}},
                                    m_scan_trim_ps,
                                    [&](std::uint64_t j, const std::array<std::uint8_t, 4>& v) {
                                        // The shared v[1] and v[2] colour both rows; only the
                                        // luminance differs, v[0] for row group × 2 and v[3] for
                                        // the one below.
                                        put_pixel(raster, group * 2, j, ycbcr_to_rgb(v[0], v[1], v[2]));
                                        put_pixel(raster, group * 2 + 1, j, ycbcr_to_rgb(v[3], v[1], v[2]));
                                    });
}

std::expected<void, DecoderError> ScanGroupDecoder::decode_gbr(DecoderRaster& raster,
                                                               const PixelSource& source,
                                                               std::uint64_t group) {
    return m_reader.read_columns<3>(
        source, group, {{{sstv::ScanChannel::G, 0}, {sstv::ScanChannel::B, 0}, {sstv::ScanChannel::R, 0}}},
        m_scan_trim_ps, [&](std::uint64_t j, const std::array<std::uint8_t, 3>& v) {
            // Reorders G, B, R into R, G, B: tones of 1,900, 2,300 and 1,500 Hz end up as {0, 128,
            // 255}.
            put_pixel(raster, group, j, {v[2], v[0], v[1]});
        });
}

std::expected<void, DecoderError> ScanGroupDecoder::read_layout(DecoderRaster& raster,
                                                                const PixelSource& source,
                                                                std::uint64_t group) {
    // Every layout is named and there is no default, so compilers that check enum switches can
    // point out a newly added one. Layouts without a reader fall through to the error below.
    switch (m_profile.layout) {
        case sstv::ColorLayout::AlternatingChroma:
            return decode_alternating_chroma(raster, source, group);
        case sstv::ColorLayout::LineYcc:
            return decode_line_ycc(raster, source, group);
        case sstv::ColorLayout::PairYcc:
            return decode_pair_ycc(raster, source, group);
        case sstv::ColorLayout::Gbr:
            return decode_gbr(raster, source, group);
        case sstv::ColorLayout::Rgb:
        case sstv::ColorLayout::Mono:
            break;
    }
    return std::unexpected(DecoderError::unsupported_rx_mode(m_mode));
}

// Filtered across lines in the noise of the first scan, the luminance or green one, and in deep
// noise smoothed in colour.
void ScanGroupDecoder::filter_rows(DecoderRaster& raster, const LineClock& clock, std::uint64_t group) {
    const sstv::ModeSpec& spec = sstv::mode_spec(m_mode);
    // Scan 0 stands for the whole group: its pixel duration scales the noise figures given to the
    // filter.
    const double pixel = m_reader.pixel_seconds(m_profile.scans[0].length);
    const NoiseGauge& gauge = m_reader.noise();
    const RowNoise noise{gauge.level_spread(clock.rate, pixel), gauge.clicks(),
                         gauge.far_row_weight(clock.rate, pixel), gauge.along_row_weight()};
    // Rows go to the filter in ascending order, numbered over the whole picture: with two lines
    // per group, group 3 gives rows 6 and 7.
    for (std::uint64_t k = 0; k < spec.lines_per_group; ++k) {
        const std::uint64_t row = group * spec.lines_per_group + k;
        // The filter may reach back to earlier rows, so the smoother is given the range from the
        // row it returns up to the current one.
        const auto first = raster.line_filter.take_row(raster.picture, row, noise);
        raster.colour_smoother.take_rows(raster.picture, first, row, gauge.deep());
    }
}

// The order matters: noise before pixels, pixels before filtering, and next_group last, so that a
// failed read can be tried again on the same group.
std::expected<void, DecoderError> ScanGroupDecoder::decode(DecoderRaster& raster, const PixelSource& source) {
    const std::uint64_t group = raster.next_group;
    m_reader.observe_noise(source, group);
    // Tallied before the read, so the group that completes the measurement is already read with
    // the new trim. Repeated decodes stay out of the tally.
    if (!source.redecoding) {
        tally_live(source, group);
    }
    if (auto decoded = read_layout(raster, source, group); !decoded) {
        return decoded;
    }
    filter_rows(raster, source.clock, group);
    ++raster.next_group;
    return {};
}

// The live picture is what is watched, and without slant correction it is the picture kept: an
// encoder that ends its scans early is read on its own timing once enough lines show it, not only
// once the whole picture is there to rebuild. Each group counts once, as it is first read.
void ScanGroupDecoder::tally_live(const PixelSource& source, std::uint64_t group) {
    // A group that failed and is decoded again is not counted twice: once group 5 is tallied the
    // mark stands at 6, and another try at 5 returns here.
    if (group < m_next_tallied) {
        return;
    }
    m_next_tallied = group + 1;
    m_live_fill.add_group(source.staging, m_profile, source.clock, group, source.clock.rate);
    // From the sixth tallied group on, the trim is taken afresh with each new live group, so later
    // lines go on refining it.
    if (m_live_fill.groups() >= LIVE_FILL_GROUPS) {
        m_scan_trim_ps = m_live_fill.trim_ps();
    }
}

std::expected<void, DecoderError> ScanGroupDecoder::decode_again(DecoderRaster& raster,
                                                                 const SampleStaging& staging,
                                                                 std::uint64_t target) {
    // Checked up front, since the clock is dereferenced on the next line.
    base::check_invariant(raster.clock.has_value(), "clock acquired");
    const LineClock& clock = *raster.clock;
    while (raster.next_group < target) {
        // Kept aside because decode moves next_group on, while the start below is that of the
        // group just read.
        const std::uint64_t group = raster.next_group;
        // Marked as redecoding, so the group is not tallied, and samples that are missing at the
        // end are reported as InsufficientStagedData, not as discarded.
        if (auto decoded = decode(raster, {staging, clock, /*redecoding=*/true}); !decoded) {
            return decoded;
        }
        // Only the error is of interest: a position that overflows ends the loop, and the start
        // itself is not used, as the staging is kept whole.
        if (auto start = group_start(clock, group); !start) {
            return std::unexpected(start.error());
        }
        raster.pending_row.reset();
    }
    return {};
}

std::expected<std::uint64_t, DecoderError> ScanGroupDecoder::group_start(const LineClock& clock,
                                                                         std::uint64_t group) const {
    // For Martin1 at 8 kHz, a clock starting at 10.5 puts group 1 at 10.5 + 3,571.568 = 3,582.068,
    // which gives 3,582. A start far below zero comes back as SamplePositionOverflow.
    const auto start = group_position(clock, group, m_profile.line_period_ps, 0);
    if (!start) {
        return std::unexpected(start.error());
    }
    return base::saturating_floor<std::uint64_t>(*start);
}

}  // namespace tessaron::rx
