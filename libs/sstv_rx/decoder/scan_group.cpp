// Decoding one line group into picture rows, for each colour layout.
#include <algorithm>
#include <array>

#include "base/saturating.hpp"
#include "sstv_rx/decoder/pixel/pixel_map.hpp"
#include "sstv_rx/decoder/rx_decoder.hpp"

namespace tessaron::rx {
namespace {

// A tone from 2,100 Hz up means B−Y and one below 1,700 Hz means R−Y. Between them, 1,700 Hz
// itself included, the tone does not decide, and the previous line or the group's parity does.
constexpr double BLUE_SEPARATOR_HZ = 2100.0;
constexpr double RED_SEPARATOR_HZ = 1700.0;

// None would come out as RedDiff, so callers test for None first.
ChromaPlane opposite(ChromaPlane plane) {
    return plane == ChromaPlane::RedDiff ? ChromaPlane::BlueDiff : ChromaPlane::RedDiff;
}

}  // namespace

// Pixels outside the picture are dropped, so a row computed from a group number can't write past
// the buffer. Note that at() takes the column first.
void RxDecoder::put_pixel(std::uint64_t row, std::uint64_t column, const sstv::Rgb& rgb) {
    sstv::RgbPicture& picture = m_raster.picture;
    if (row < picture.height && column < picture.width) {
        picture.at(static_cast<std::size_t>(column), static_cast<std::size_t>(row)) = rgb;
    }
}

// Which colour difference this line carries, from the mean frequency of its separator tone.
std::expected<ChromaPlane, DecoderError> RxDecoder::separator_plane(std::uint64_t group) const {
    // Without a separator there is nothing to tell the two planes apart, so the mode is refused
    // instead of guessed.
    if (!m_profile.separator) {
        return std::unexpected(DecoderError::unsupported_rx_mode(m_mode));
    }
    const auto window =
        separator_window_under(clock_checked(), m_profile.line_period_ps, group, *m_profile.separator);
    if (!window) {
        return std::unexpected(window.error());
    }
    // The mean over the whole window is compared, not a single sample, so one stray value weighs
    // little.
    const auto mean = m_reader.mean_hz(live_source(), *window);
    if (!mean) {
        return std::unexpected(mean.error());
    }
    if (*mean >= BLUE_SEPARATOR_HZ) {
        return ChromaPlane::BlueDiff;
    }
    if (*mean < RED_SEPARATOR_HZ) {
        return ChromaPlane::RedDiff;
    }
    // The planes alternate, so an unclear tone takes the other plane than the last decoded line:
    // 1,800 Hz after an R−Y line gives B−Y.
    if (m_raster.chroma_hint != ChromaPlane::None) {
        return opposite(m_raster.chroma_hint);
    }
    // The raster tables put R−Y on even groups and B−Y on odd ones.
    return group % 2 == 0 ? ChromaPlane::RedDiff : ChromaPlane::BlueDiff;
}

// Each line carries luminance and one colour difference. The other difference comes from the
// raster, where the last line that carried it left it.
std::expected<void, DecoderError> RxDecoder::decode_alternating_chroma(std::uint64_t group) {
    const auto plane = separator_plane(group);
    if (!plane) {
        return std::unexpected(plane.error());
    }
    std::vector<std::uint8_t>& written =
        *plane == ChromaPlane::RedDiff ? m_raster.red_diff : m_raster.blue_diff;
    // The profile times the colour-difference scan as R−Y; B−Y lines use the same timing.
    const auto decoded = m_reader.read_columns<2>(
        live_source(), group, {{{sstv::ScanChannel::Y, 0}, {sstv::ScanChannel::Ry, 0}}}, m_scan_trim_ps,
        [&](std::uint64_t j, const std::array<std::uint8_t, 2>& v) {
            // Stored before the conversion, which reads both planes at this column; the other way
            // round the pixel would get the colour of an earlier line.
            written[j] = v[1];
            put_pixel(group, j, ycbcr_to_rgb(v[0], m_raster.red_diff[j], m_raster.blue_diff[j]));
        });
    // The hint moves only when the line was read, so after a failure it still names the last line
    // decoded.
    if (decoded) {
        m_raster.chroma_hint = *plane;
    }
    return decoded;
}

// The values in v follow the order of the channel list: Y, R−Y, B−Y.
std::expected<void, DecoderError> RxDecoder::decode_line_ycc(std::uint64_t group) {
    return m_reader.read_columns<3>(
        live_source(), group,
        {{{sstv::ScanChannel::Y, 0}, {sstv::ScanChannel::Ry, 0}, {sstv::ScanChannel::By, 0}}}, m_scan_trim_ps,
        [&](std::uint64_t j, const std::array<std::uint8_t, 3>& v) {
            put_pixel(group, j, ycbcr_to_rgb(v[0], v[1], v[2]));
        });
}

std::expected<void, DecoderError> RxDecoder::decode_pair_ycc(std::uint64_t group) {
    // Both rows of the group share the colour differences.
    return m_reader.read_columns<4>(live_source(), group,
                                    {{{sstv::ScanChannel::Y, 0},
                                      {sstv::ScanChannel::Ry, 0},
                                      {sstv::ScanChannel::By, 0},
                                      {sstv::ScanChannel::Y, 1}}},
                                    m_scan_trim_ps,
                                    [&](std::uint64_t j, const std::array<std::uint8_t, 4>& v) {
                                        // Group 3 fills rows 6 and 7: v[0] is the luminance of the
                                        // first and v[3] that of the second.
                                        put_pixel(group * 2, j, ycbcr_to_rgb(v[0], v[1], v[2]));
                                        put_pixel(group * 2 + 1, j, ycbcr_to_rgb(v[3], v[1], v[2]));
                                    });
}

std::expected<void, DecoderError> RxDecoder::decode_gbr(std::uint64_t group) {
    return m_reader.read_columns<3>(
        live_source(), group,
        {{{sstv::ScanChannel::G, 0}, {sstv::ScanChannel::B, 0}, {sstv::ScanChannel::R, 0}}}, m_scan_trim_ps,
        [&](std::uint64_t j, const std::array<std::uint8_t, 3>& v) {
            // The scans are read as G, B, R, so the indices are turned round to build an R, G, B
            // pixel.
            put_pixel(group, j, {v[2], v[0], v[1]});
        });
}

// One live or repeated step: read the next group, filter its rows, then advance the raster.
// Returns the group's first row. A group whose pixels can't be read returns early and leaves
// next_group, the revision and the staging as they were.
std::expected<std::uint64_t, DecoderError> RxDecoder::decode_scan_group() {
    const LineClock& clock = clock_checked();
    // Called for its check alone, so that a missing staging stops here before anything is read.
    live_checked();
    const std::uint64_t group = m_raster.next_group;
    // Comes before the pixels are read, since the noise gauge sizes the reader's windows.
    m_reader.observe_noise(live_source(), group);
    std::expected<void, DecoderError> decoded;
    switch (m_profile.layout) {
        case sstv::ColorLayout::AlternatingChroma:
            decoded = decode_alternating_chroma(group);
            break;
        case sstv::ColorLayout::LineYcc:
            decoded = decode_line_ycc(group);
            break;
        case sstv::ColorLayout::PairYcc:
            decoded = decode_pair_ycc(group);
            break;
        case sstv::ColorLayout::Gbr:
            decoded = decode_gbr(group);
            break;
        // These two layouts have no reader here and end as an error.
        case sstv::ColorLayout::Rgb:
        case sstv::ColorLayout::Mono:
            decoded = std::unexpected(DecoderError::unsupported_rx_mode(m_mode));
            break;
    }
    if (!decoded) {
        return std::unexpected(decoded.error());
    }

    // Filtered across lines in the noise of the first scan, the luminance or green one, and in deep
    // noise smoothed in colour.
    const sstv::ModeSpec& spec = sstv::mode_spec(m_mode);
    // The duration of one pixel of the first scan, over which the gauge's noise figures are worked
    // out.
    const double pixel = m_reader.pixel_seconds(m_profile.scans[0].length);
    const NoiseGauge& gauge = m_reader.noise();
    const RowNoise noise{gauge.level_spread(clock.rate, pixel), gauge.clicks(),
                         gauge.far_row_weight(clock.rate, pixel), gauge.along_row_weight()};
    for (std::uint64_t k = 0; k < spec.lines_per_group; ++k) {
        const std::uint64_t row = group * spec.lines_per_group + k;
        // The line filter goes first: the row it returns tells the colour smoother where to begin.
        const auto first = m_raster.line_filter.take_row(m_raster.picture, row, noise);
        m_raster.colour_smoother.take_rows(m_raster.picture, first, row, gauge.deep());
    }
    ++m_raster.next_group;
    // A repeated decode raises no revision, leaves no row pending and, further down, discards
    // nothing.
    if (!m_redecoding) {
        raise_revision();
        if (m_profile.layout == sstv::ColorLayout::PairYcc) {
            // The second row of the pair: group 1 leaves row 3 pending.
            m_raster.pending_row = group * 2 + 1;
        }
    }
    const auto group_start = group_position(clock, group, m_profile.line_period_ps, 0);
    if (!group_start) {
        return std::unexpected(group_start.error());
    }
    if (!m_redecoding) {
        // Rounded down, so the sample in which the group starts is kept: 3,571.568 discards what
        // lies before 3,571. The group just read stays staged.
        m_live->discard_before(base::saturating_floor<std::uint64_t>(*group_start));
    }
    return group * sstv::mode_spec(m_mode).lines_per_group;
}

// Does nothing when next_group is already at `target`; the first failing group ends the loop with
// its error.
std::expected<void, DecoderError> RxDecoder::decode_lines_until(std::uint64_t target) {
    while (m_raster.next_group < target) {
        const auto row = decode_scan_group();
        if (!row) {
            return std::unexpected(row.error());
        }
        // Cleared after each group, because a live pair group sets it and no row may be left
        // waiting here.
        m_raster.pending_row.reset();
    }
    return {};
}

}  // namespace tessaron::rx
