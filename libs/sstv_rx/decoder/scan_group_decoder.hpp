// Reads one line group into the picture: the scans of the mode's colour layout, converted to RGB
// (an alternating colour difference told by its separator tone), then filtered across lines and,
// in deep noise, smoothed in colour. Owns the pixel reader and with it the noise gauge that sizes
// its windows. Receive thread only.
#pragma once

#include <cstdint>
#include <expected>

#include "sstv/image/mode.hpp"
#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/decoder_raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/pixel/pixel_reader.hpp"
#include "sstv_rx/decoder/rebuild/scan_fill.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

class ScanGroupDecoder {
  public:
    // How many groups read live show whether the scans end early: six lines, a few seconds into
    // the picture.
    static constexpr std::uint64_t LIVE_FILL_GROUPS = 6;

    // A decoder of the groups of `mode` laid out by `profile`.
    ScanGroupDecoder(sstv::SstvMode mode, const sstv::RxRasterProfile& profile);

    PixelReader& reader() { return m_reader; }
    const PixelReader& reader() const { return m_reader; }
    // Taken off every scan's length for an encoder that ends its scans early: what the live groups
    // have shown from LIVE_FILL_GROUPS on, or what the rebuild measured over the whole picture
    // (measured_scan_trim_ps); 0 on the nominal timing.
    std::uint64_t scan_trim_ps() const { return m_scan_trim_ps; }
    void set_scan_trim_ps(std::uint64_t trim_ps) { m_scan_trim_ps = trim_ps; }

    // Measures the noise of group `raster.next_group`'s sync pulse, reads its pixels from `source`
    // (whose clock is the raster's) into the picture and the colour-difference planes, filters its
    // rows and moves next_group on. UnsupportedRxMode for a layout it cannot read; a pixel that
    // cannot be read leaves next_group unchanged with the reader's error.
    [[nodiscard]] std::expected<void, DecoderError> decode(DecoderRaster& raster, const PixelSource& source);
    // Decodes the groups from next_group until it reaches `target` from `staging`, a staging kept
    // whole, under the raster's clock, with no events and no rows pending.
    [[nodiscard]] std::expected<void, DecoderError> decode_again(DecoderRaster& raster,
                                                                 const SampleStaging& staging,
                                                                 std::uint64_t target);
    // The first sample of group `group` under `clock`, rounded down: what decoding no longer needs
    // once the group is read. TimeOverflow or SamplePositionOverflow.
    [[nodiscard]] std::expected<std::uint64_t, DecoderError> group_start(const LineClock& clock,
                                                                         std::uint64_t group) const;

  private:
    [[nodiscard]] std::expected<ChromaPlane, DecoderError> separator_plane(const DecoderRaster& raster,
                                                                           const PixelSource& source,
                                                                           std::uint64_t group) const;
    [[nodiscard]] std::expected<void, DecoderError> decode_alternating_chroma(DecoderRaster& raster,
                                                                              const PixelSource& source,
                                                                              std::uint64_t group);
    [[nodiscard]] std::expected<void, DecoderError> decode_line_ycc(DecoderRaster& raster,
                                                                    const PixelSource& source,
                                                                    std::uint64_t group);
    [[nodiscard]] std::expected<void, DecoderError> decode_pair_ycc(DecoderRaster& raster,
                                                                    const PixelSource& source,
                                                                    std::uint64_t group);
    [[nodiscard]] std::expected<void, DecoderError> decode_gbr(DecoderRaster& raster,
                                                               const PixelSource& source,
                                                               std::uint64_t group);
    [[nodiscard]] std::expected<void, DecoderError> read_layout(DecoderRaster& raster,
                                                                const PixelSource& source,
                                                                std::uint64_t group);
    void filter_rows(DecoderRaster& raster, const LineClock& clock, std::uint64_t group);
    void tally_live(const PixelSource& source, std::uint64_t group);

    sstv::SstvMode m_mode;
    sstv::RxRasterProfile m_profile;
    PixelReader m_reader;
    std::uint64_t m_scan_trim_ps = 0;
    ScanFillTally m_live_fill;
    std::uint64_t m_next_tallied = 0;
};

}  // namespace tessaron::rx
