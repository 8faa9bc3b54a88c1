/*
 * Produces the transmission one tone per call, as a state machine that create validates and
 * next_tone drives through its stages. Two clocks time the tones. The preamble, the FSK part and
 * the closing silence each add their length to the end of the last tone, while header and picture
 * run on a schedule that starts at zero after the preamble. Both meet in emit, which records the
 * last end, so the stages after the picture continue exactly where it stopped. Within the picture,
 * the segment start is kept beside the schedule because pixel ends are worked out from it.
 */
#include "sstv/tx/transmission.hpp"

#include <limits>
#include <utility>

#include "base/uint128.hpp"

#include "sstv/tx/header.hpp"

namespace tessaron::sstv {
namespace {

constexpr std::uint64_t FSK_GAP_PS = 300 * PS_PER_MS;
constexpr std::uint32_t FSK_GAP_HZ = 1500;
constexpr std::uint64_t TAIL_PS = 500 * PS_PER_MS;

}  // namespace

// Refuses in a fixed order: mode first, then size, then pixel count. An unsendable mode is
// therefore reported as such whatever the picture, and mode_spec is read for an accepted mode.
std::expected<ToneSequencer, SstvError> ToneSequencer::create(RgbPicture picture, SstvMode mode,
                                                              std::optional<fskid::FskIdFrame> fsk) {
    if (!RASTER_MODES.contains(mode) || !VIS_MODES.contains(mode)) {
        return std::unexpected(SstvError::unsupported_tx_mode(mode));
    }
    const ModeSpec& spec = mode_spec(mode);
    const ImageSize expected{spec.width, spec.height};
    if (picture.size() != expected) {
        return std::unexpected(SstvError::tx_image_size_mismatch(expected, picture.size()));
    }
    // The pixel vector can differ in length from what width and height say, and the scans index it
    // by those two.
    if (picture.pixels.size() != picture.width * picture.height) {
        return std::unexpected(SstvError{SstvErrorKind::InvalidPixelCount});
    }
    return ToneSequencer(std::move(picture), mode, std::move(fsk));
}

// The order of the members matters: the group count reads m_spec, and the tone buffer takes its
// width from m_picture because the parameter has been moved from by then. The first picture
// segment starts where the header ends on the schedule.
ToneSequencer::ToneSequencer(RgbPicture picture, SstvMode mode, std::optional<fskid::FskIdFrame> fsk)
    : m_picture(std::move(picture)),
      m_mode(mode),
      m_spec(&mode_spec(mode)),
      m_group_count(m_spec->lines / m_spec->lines_per_group),
      m_fsk(std::move(fsk)),
      m_scan_hz(m_picture.width),
      m_segment_start(VIS_HEADER_PS) {}

Tone ToneSequencer::emit(std::uint64_t end_ps, std::uint32_t frequency_hz, SegmentRole role) {
    m_last_end = end_ps;
    return {end_ps, frequency_hz, static_cast<std::uint8_t>(role)};
}

Tone ToneSequencer::emit_scheduled(std::uint32_t frequency_hz, SegmentRole role) {
    return emit(m_schedule + PREAMBLE_PS, frequency_hz, role);
}

// A `break` leaves the switch but not the loop, so a stage that has run out passes control to the
// next one within the same call, and the caller gets a tone each time.
Tone ToneSequencer::next_tone() {
    while (true) {
        switch (m_stage) {
            case SequencerStage::Calibration:
                if (m_preamble_index < PREAMBLE_TONES.size()) {
                    const PreambleTone& tone = PREAMBLE_TONES[m_preamble_index++];
                    return emit(m_last_end + tone.duration_ms * PS_PER_MS, tone.frequency_hz,
                                SegmentRole::Preamble);
                }
                m_stage = SequencerStage::VisAndPicture;
                break;
            case SequencerStage::VisAndPicture:
                if (m_vis_step < VIS_HEADER_STEPS) {
                    const HeaderTone tone = vis_header_tone(m_spec->vis_byte, m_vis_step++);
                    // The schedule moves before the tone is emitted because a tone carries its
                    // end, not its start: the first leader brings it to 300 ms, which
                    // emit_scheduled turns into 1,100 ms.
                    m_schedule += tone.duration_ps;
                    return emit_scheduled(tone.frequency_hz, tone.role);
                }
                if (auto tone = next_picture_tone()) {
                    return *tone;
                }
                m_stage = SequencerStage::AfterPicture;
                break;
            case SequencerStage::AfterPicture:
                if (m_fsk) {
                    // The stage changes before the gap is returned, so the gap goes out once and
                    // the next call starts the frame.
                    m_stage = SequencerStage::FskId;
                    return emit(m_last_end + FSK_GAP_PS, FSK_GAP_HZ, SegmentRole::FskGap);
                }
                m_stage = SequencerStage::Closing;
                break;
            case SequencerStage::FskId:
                if (const auto tone = m_fsk->next_tone()) {
                    return emit(m_last_end + tone->duration_ps, tone->frequency_hz, SegmentRole::FskBit);
                }
                m_stage = SequencerStage::Closing;
                break;
            case SequencerStage::Closing:
                m_stage = SequencerStage::Ended;
                return emit(m_last_end + TAIL_PS, 0, SegmentRole::Tail);
            case SequencerStage::Ended:
                return Tone{};
        }
    }
}

std::optional<Tone> ToneSequencer::next_picture_tone() {
    // The prefix (Scottie only) goes once, before the first group.
    const std::span<const RasterSegment> prefix = raster_prefix(m_mode);
    if (m_prefix_index < prefix.size()) {
        const RasterSegment& segment = prefix[m_prefix_index++];
        m_schedule += segment.duration_ps;
        // Fixed tones move the segment start along with the schedule. If it lagged, the pixels of
        // the next scan would end too early.
        m_segment_start += segment.duration_ps;
        return emit_scheduled(segment.tone_hz, segment.role);
    }
    while (m_group < m_group_count) {
        // The table is looked up for each group because it can differ between groups, as with
        // Robot36, whose chroma scan alternates.
        const std::span<const RasterSegment> table = raster_segments(m_mode, m_group);
        if (m_segment >= table.size()) {
            ++m_group;
            m_segment = 0;
            m_pixel = 0;
            continue;
        }
        const RasterSegment& segment = table[m_segment];
        if (segment.kind == SegmentKind::Scan) {
            // The segment index stays put here; scan_pixel_tone moves it on after the scan's last
            // pixel.
            return scan_pixel_tone(segment);
        }
        m_segment_start += segment.duration_ps;
        m_schedule += segment.duration_ps;
        ++m_segment;
        return emit_scheduled(segment.tone_hz, segment.role);
    }
    return std::nullopt;
}

void ToneSequencer::load_scan_tones(const RasterSegment& segment) {
    const std::size_t row = m_group * m_spec->lines_per_group + segment.line_in_group;
    for (std::size_t n = 0; n < m_scan_hz.size(); ++n) {
        m_scan_hz[n] = pixel_frequency_hz(scan_value(segment.channel, row, n), m_spec->narrow);
    }
}

Tone ToneSequencer::scan_pixel_tone(const RasterSegment& segment) {
    const std::size_t width = m_picture.width;
    const std::size_t n = m_pixel;
    if (n == 0) {
        load_scan_tones(segment);
    }
    // Integer picoseconds: the last pixel ends exactly at the end of the segment. In 64 bits where
    // the product fits, as it does for every mode's scans by far.
    const std::uint64_t duration = segment.duration_ps;
    // Multiplying before dividing keeps rounding from adding up. A Martin1 scan of 146,432 µs over
    // 320 pixels ends its first pixel at 457.6 µs and its last at the full length. The guard
    // divides by the width, which is enough because n + 1 never exceeds it.
    const std::uint64_t offset =
        duration <= std::numeric_limits<std::uint64_t>::max() / width
            ? duration * (n + 1) / width
            : static_cast<std::uint64_t>(static_cast<base::Uint128>(duration) * (n + 1) / width);
    // Set from the segment start rather than added to, so one pixel's rounding does not carry into
    // the next.
    m_schedule = m_segment_start + offset;
    const Tone tone = emit_scheduled(m_scan_hz[n], segment.role);
    if (++m_pixel == width) {
        m_segment_start += segment.duration_ps;
        ++m_segment;
        m_pixel = 0;
    }
    return tone;
}

std::uint8_t ToneSequencer::scan_value(ScanChannel channel, std::size_t row, std::size_t n) {
    switch (channel) {
        case ScanChannel::R:
            return m_picture.at(n, row)[0];
        case ScanChannel::G:
            return m_picture.at(n, row)[1];
        case ScanChannel::B:
            return m_picture.at(n, row)[2];
        case ScanChannel::Y:
            return ycbcr_row(row, n)[0];
        case ScanChannel::Ry:
            return ycbcr_row(row, n)[1];
        case ScanChannel::By:
            return ycbcr_row(row, n)[2];
    }
    return 0;
}

}  // namespace tessaron::sstv
