// The transmit tone sequencer: a picture becomes the whole SSTV signal as a sequence of tones —
// preamble, VIS header, (Scottie prefix,) every scan line one tone per pixel, the optional FSK ID
// and a closing silence — each ending at an exact picosecond of the transmission's time line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "sstv/image/error.hpp"
#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "sstv/image/raster.hpp"
#include "sstv/tx/image.hpp"
#include "sstv_fskid/encoder.hpp"

namespace tessaron::sstv {

struct Tone {
    static constexpr std::uint8_t END_TAG = 255;

    std::uint64_t end_ps =
        0;  // from the start of the first preamble tone; a tone starts where the last ended
    std::uint32_t frequency_hz = 0;  // 0 is silence
    std::uint8_t tag = END_TAG;      // a SegmentRole value, or END_TAG once the sequence has ended

    bool is_end() const { return tag == END_TAG; }
    friend bool operator==(const Tone&, const Tone&) = default;
};

enum class SequencerStage : std::uint8_t {
    Calibration,
    VisAndPicture,
    AfterPicture,
    FskId,
    Closing,
    Ended,
};

class ToneSequencer {
  public:
    // The mode must have a raster table and a one-byte VIS header (else UnsupportedTxMode), the
    // picture the mode's catalogue size (else TxImageSizeMismatch) with one pixel per position
    // (else InvalidPixelCount). `fsk`, when given, is sent from its first tone.
    [[nodiscard]] static std::expected<ToneSequencer, SstvError> create(RgbPicture picture, SstvMode mode,
                                                                        std::optional<fskid::FskIdFrame> fsk);

    // The next tone; after the closing silence the end marker on every call. Constant work per
    // call, but for a scan's first pixel, which takes the tones of all its pixels; allocates only
    // when a picture row is first converted.
    Tone next_tone();

    // The (Y, R−Y, B−Y) bytes of pixel `n` of picture row `row`, through the one-row cache.
    const Ycc& ycbcr_row(std::size_t row, std::size_t n) { return m_ycc.pixel(m_picture, row, n); }

    SequencerStage stage() const { return m_stage; }
    SstvMode mode() const { return m_mode; }

  private:
    ToneSequencer(RgbPicture picture, SstvMode mode, std::optional<fskid::FskIdFrame> fsk);

    Tone emit(std::uint64_t end_ps, std::uint32_t frequency_hz, SegmentRole role);
    // Picture tones are timed on the schedule, which counts from the end of the preamble.
    Tone emit_scheduled(std::uint32_t frequency_hz, SegmentRole role);
    std::optional<Tone> next_picture_tone();
    Tone scan_pixel_tone(const RasterSegment& segment);
    // The tones of every pixel of the scan `segment` of the current group, into m_scan_hz.
    void load_scan_tones(const RasterSegment& segment);
    std::uint8_t scan_value(ScanChannel channel, std::size_t row, std::size_t n);

    RgbPicture m_picture;
    YccRowCache m_ycc;
    SstvMode m_mode;
    const ModeSpec* m_spec;
    std::uint64_t m_group_count;
    std::optional<fskid::FskIdFrame> m_fsk;
    std::vector<std::uint32_t> m_scan_hz;  // the scan under way, one tone per pixel

    SequencerStage m_stage = SequencerStage::Calibration;
    std::size_t m_preamble_index = 0;
    std::size_t m_vis_step = 0;
    std::size_t m_prefix_index = 0;
    std::uint64_t m_group = 0;
    std::size_t m_segment = 0;
    std::size_t m_pixel = 0;
    std::uint64_t m_schedule = 0;
    std::uint64_t m_segment_start;
    std::uint64_t m_last_end = 0;
};

}  // namespace tessaron::sstv
