// The line decoder of one picture: places line groups in the staged demodulated samples with its
// line clock, reads every pixel as a mean frequency, converts the scans to RGB, reports progress as
// events, and decodes again with a corrected clock under slant correction. Belongs to the receive
// thread; no locking inside.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "sstv/image/mode.hpp"
#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/clock_math.hpp"
#include "sstv_rx/decoder/decoder_raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/input/sample_staging.hpp"
#include "sstv_rx/decoder/noise_gauge.hpp"
#include "sstv_rx/decoder/rebuild/rebuild_report.hpp"
#include "sstv_rx/decoder/recent_ring.hpp"
#include "sstv_rx/decoder/slant/slant_fit.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"
#include "sstv_rx/decoder/sync_track.hpp"
#include "sstv_rx/front_end/demodulated_block.hpp"

namespace tessaron::rx {

namespace testing {
struct DecoderAccess;
}

struct ProcessedBlock {
    std::size_t consumed = 0;                  // samples of the block taken, also after an error
    std::expected<void, DecoderError> status;  // the error that ended the call, if one did
};

// How far the receive front end's demodulated frequency glides into the tones on either side of a
// scan: pixels closer than this to a scan's ends are read from the nearest samples clear of it.
inline constexpr std::uint64_t SCAN_EDGE_GUARD_PS = 450'000'000;  // 0.45 ms

class RxDecoder {
  public:
    // UnsupportedRxMode for a mode without a raster profile, InvalidSampleRate for rate 0. With
    // `refine_slant` the rebuild staging may hold the whole picture plus 25 s.
    static std::expected<RxDecoder, DecoderError> create(sstv::SstvMode mode, std::uint32_t sample_rate,
                                                         bool started_by_vis, bool refine_slant);

    sstv::SstvMode mode() const { return m_mode; }
    const sstv::RxRasterProfile& profile() const { return m_profile; }
    std::uint32_t sample_rate() const { return m_sample_rate; }
    std::uint64_t sync_lag_ps() const { return m_sync_lag_ps; }
    // Present only with slant correction: the most samples the rebuild staging may hold.
    std::optional<std::size_t> rebuild_capacity() const { return m_rebuild_capacity; }
    // ⌈G × P × r ÷ 10^12⌉: the samples the whole picture spans at the nominal rate.
    std::uint64_t picture_samples() const { return m_picture_samples; }
    // G: line groups per picture.
    std::uint64_t group_count() const { return m_group_count; }
    bool started_by_vis() const { return m_started_by_vis; }
    bool track_sync() const { return m_track_sync; }
    bool refine_slant() const { return m_refine_slant; }
    bool stop_on_loss() const { return m_stop_on_loss; }
    bool redecoding() const { return m_redecoding; }
    std::uint64_t scan_trim_ps() const { return m_scan_trim_ps; }
    // SCAN_EDGE_GUARD_PS at first; 0 for a feed whose frequencies step exactly at the tone edges.
    std::uint64_t scan_edge_guard_ps() const { return m_scan_edge_guard_ps; }
    void set_scan_edge_guard_ps(std::uint64_t guard_ps) { m_scan_edge_guard_ps = guard_ps; }

    // Reads for the snapshot and the rebuild.
    const DecoderState& state() const { return m_raster.state; }
    std::uint64_t rows_counted() const { return m_raster.rows_counted; }
    // The noise the sync pulses showed so far (NoiseGauge::variance_hz2).
    double noise_variance_hz2() const { return m_noise.variance_hz2(); }
    // The staged frequencies come from the long lag of deep noise from now on (NoiseGauge::read_deep).
    void read_deep_noise(double repeat_hz) { m_noise.read_deep(repeat_hz); }
    bool reads_deep_noise() const { return m_noise.deep(); }
    const sstv::RgbPicture& picture() const { return m_raster.picture; }
    // The line clock once placed or acquired.
    const std::optional<LineClock>& clock() const { return m_raster.clock; }
    // The group the last clock shift of the sync tracker was made at.
    std::optional<std::uint64_t> last_clock_shift_group() const { return m_track.last_shift_group; }
    // Samples in the rebuild staging; 0 without slant correction.
    std::uint64_t rebuild_staged() const { return m_rebuild ? m_rebuild->len() : 0; }
    // Raised (stopping at the largest value) whenever the picture's pixels change.
    std::uint64_t revision() const { return m_revision; }

    // The samples of pixel j (0 … width − 1) of the scan at segment_start for segment_length ps
    // in group `group`, under the current clock. TimeOverflow, SamplePositionOverflow.
    std::expected<SampleWindow, DecoderError> pixel_window(std::uint64_t group, std::uint64_t segment_start,
                                                           std::uint64_t segment_length,
                                                           std::uint64_t j) const;
    // The level of that pixel from the live staging. A window not staged is SampleDiscarded while
    // decoding live and InsufficientStagedData during a re-decode, naming the window's first
    // sample when it lies before the staging, else the later of it and the staged end.
    std::expected<std::uint8_t, DecoderError> pixel_value(std::uint64_t group, std::uint64_t segment_start,
                                                          std::uint64_t segment_length,
                                                          std::uint64_t j) const;

    // Decodes group `next_group` from the live staging and returns the first row written. While
    // decoding live it also raises the revision, keeps a two-line group's second row pending and
    // drops the staged samples before the group's start. An error leaves next_group unchanged.
    std::expected<std::uint64_t, DecoderError> decode_scan_group();
    // Decodes groups until next_group reaches `target`, with no events and no rows counted.
    std::expected<void, DecoderError> decode_lines_until(std::uint64_t target);
    // Takes the oldest event; a RowDecoded counts its row and moves the state to Receiving, or to
    // Complete with the last row.
    std::optional<DecoderEvent> pop_decoder_event();

    // The live slant refinement after a decoded group: fits the observations so far and, at most
    // once per 8 groups, decodes the picture so far again when the mean fitted rate strays from
    // the clock by more than max(3200 ÷ next_group, 8) ppm. Does nothing without slant correction,
    // without a rebuild staging or before group 8; a failed re-decode leaves the decoder as it was.
    void refine_slant_live();
    // Decodes groups 0 … J − 1 again from the rebuild staging under {start, rate}, J being the
    // leading groups below `groups` the rebuild staging covers, and continues live from group J.
    // InsufficientStagedSync when J is 0; a decoding error restores the previous raster and stagings.
    std::expected<std::uint64_t, DecoderError> redecode_with_clock(double start, double rate,
                                                                   std::uint64_t groups);
    // On a Complete decoder: acquires a clock from the rebuild staging, observes every group's
    // pulse, fits the slant and decodes the whole picture again. StagingDisabled without slant
    // correction, RxNotComplete before completion, InsufficientStagedData while the tail after the
    // picture is missing; every failure leaves the decoder as it was.
    std::expected<RebuildReport, DecoderError> rebuild_after_complete();

    // The block driver: takes what the decoder can use of `block` and decodes every group that
    // becomes complete. Returns at once (taking nothing) on a Complete or Stopped decoder and when a
    // queued Stopped event is taken. Block checks: DemodulatedLengthMismatch, DemodulatedGap {staged
    // end, first sample}, SamplePositionOverflow; then the errors of staging, clock placement and
    // decoding. A failed clock acquisition from sync pulses is no error: a third of the five groups
    // it needs is dropped and it is tried again once as many new samples have arrived.
    ProcessedBlock process_block(const DemodulatedBlock& block);
    // After completion, the whole block into the rebuild staging only. RxNotComplete,
    // DemodulatedLengthMismatch, DemodulatedGap, SamplePositionOverflow, InvalidDemodulatedSample,
    // StagingDisabled without slant correction, StagingCapacityExceeded (nothing staged).
    std::expected<void, DecoderError> append_rebuild_block(const DemodulatedBlock& block);
    // Ends the picture where it stands: state Stopped with the rows counted so far and a Stopped
    // event queued, so that process_block takes nothing more. For lost sync, a stall or a reset.
    void stop();

  private:
    friend struct testing::DecoderAccess;
    class GroupRunner;  // the block driver's loop over one stretch of a block

    // Validates and stages `count` samples of `block` from element `start` into the live staging
    // and, with slant correction, the rebuild staging. StagingCapacityExceeded (nothing staged)
    // when the rebuild staging would pass its capacity. Does not check the block against the
    // staged end.
    std::expected<void, DecoderError> feed_demodulated_block(const DemodulatedBlock& block, std::size_t start,
                                                             std::size_t count);
    // The checks of a block that must follow the staged samples without a gap.
    std::expected<void, DecoderError> check_continuation(const DemodulatedBlock& block) const;
    void start_stagings(std::uint64_t first_sample);
    // The window of the next group's last pixel; none once every group is decoded.
    std::expected<std::optional<SampleWindow>, DecoderError> next_group_window() const;
    // Whether every sample of the next group's last pixel is staged; false once every group is done.
    std::expected<bool, DecoderError> next_group_ready() const;
    // The clock of a picture announced by its VIS header: group 0 (after the Scottie prefix) begins
    // at the first staged sample. RasterNotAcquired for an unusable start.
    std::expected<LineClock, DecoderError> initial_clock() const;
    // Moves on to the first group whose pixel 0 lies in the live staging under `clock`, counting the
    // rows before it as done; they stay black. RasterNotAcquired when there is none.
    std::expected<void, DecoderError> resume_at_staged_group(const LineClock& clock);
    // The sync tracker's step for the next group under the clock: observes the pulse, keeps the
    // observation, scores it (score_sync_group), and then moves the clock (queueing ClockShifted) or
    // stops (queueing Stopped). A hit needs confidence 0.2 and a pulse within max(⌈L⌉ ÷ 4, 2)
    // samples of the expected centre, L being the group period in samples. TimeOverflow or
    // SamplePositionOverflow when the expected centre cannot be computed.
    std::expected<void, DecoderError> track_group_sync();

    RxDecoder(sstv::SstvMode mode, const sstv::RxRasterProfile& profile, std::uint32_t sample_rate,
              bool started_by_vis, bool refine_slant);

    const LineClock& clock_checked() const;
    const SampleStaging& live_checked() const;
    DecoderError unstaged_error(std::uint64_t lo) const;
    // The duration of one pixel of a scan lasting `segment_length` ps.
    double pixel_seconds(std::uint64_t segment_length) const;
    // pixel_value with its window grown to `averaging` samples where it is shorter.
    std::expected<std::uint8_t, DecoderError> averaged_pixel_value(std::uint64_t group,
                                                                   std::uint64_t segment_start,
                                                                   std::uint64_t segment_length,
                                                                   std::uint64_t j, double averaging) const;
    // The mean frequencies of a pixel read as averaged_pixel_value does, and with `with_short` over
    // a short window too (NoiseGauge::SHORT_WINDOW_SHARE); without, the short mean is the long one.
    struct PixelMeans {
        double long_hz = 0.0;
        double short_hz = 0.0;
        double short_samples = 0.0;
    };
    std::expected<PixelMeans, DecoderError> pixel_means(std::uint64_t group, std::uint64_t segment_start,
                                                        std::uint64_t segment_length, std::uint64_t j,
                                                        double averaging, bool with_short) const;
    // A whole scan's row in deep noise, each pixel read over both windows into the long and short
    // means of scan `scan` of the group. Where a pixel is unreadable the means before it are kept
    // and its column and error returned.
    struct RowFailure {
        std::size_t column = 0;
        DecoderError error;
    };
    std::optional<RowFailure> read_deep_row(std::uint64_t group, const sstv::ScanSlot& slot, double averaging,
                                            std::size_t scan);
    std::expected<double, DecoderError> staged_mean_hz(const SampleWindow& window) const;
    // The rebuild's slant fit refined by the picture's whole train of sync pulses.
    void refine_in_deep_noise(SlantFit& fit, const sstv::RxRasterProfile& profile) const;
    std::expected<double, DecoderError> clipped_staged_mean_hz(const SampleWindow& window) const;
    // Measures the noise over the middle half of group `group`'s sync pulse, where it is staged.
    void observe_noise(std::uint64_t group);
    struct ScanKey {
        sstv::ScanChannel channel;
        std::uint8_t line_in_group;
    };
    template <std::size_t N, typename Write>
    std::expected<void, DecoderError> decode_columns(std::uint64_t group, const std::array<ScanKey, N>& scans,
                                                     Write write);
    void put_pixel(std::uint64_t row, std::uint64_t column, const sstv::Rgb& rgb);
    std::expected<ChromaPlane, DecoderError> separator_plane(std::uint64_t group) const;
    std::expected<void, DecoderError> decode_alternating_chroma(std::uint64_t group);
    std::expected<void, DecoderError> decode_line_ycc(std::uint64_t group);
    std::expected<void, DecoderError> decode_pair_ycc(std::uint64_t group);
    std::expected<void, DecoderError> decode_gbr(std::uint64_t group);
    void raise_revision();

    sstv::RxRasterProfile m_profile;
    std::optional<std::size_t> m_rebuild_capacity;
    std::uint64_t m_sync_lag_ps = 0;
    std::uint64_t m_scan_edge_guard_ps = SCAN_EDGE_GUARD_PS;
    bool m_started_by_vis = false;
    bool m_track_sync = true;
    bool m_refine_slant = false;
    bool m_stop_on_loss = true;
    DecoderRaster m_raster;
    std::optional<std::uint64_t> m_staged_end;  // one past the last sample taken into the stagings
    std::optional<std::uint64_t> m_last_refinement;
    SyncTrackState m_track;
    RecentRing<double, 16> m_fitted_rates;
    NoiseGauge m_noise;
    std::optional<SampleStaging> m_live;
    std::optional<SampleStaging> m_rebuild;
    std::uint64_t m_revision = 0;
    std::uint32_t m_sample_rate = 0;
    bool m_redecoding = false;
    // Taken off every scan's length: what the rebuild measured of an encoder that ends its scans
    // early (measured_scan_trim_ps), 0 on the nominal timing.
    std::uint64_t m_scan_trim_ps = 0;
    sstv::SstvMode m_mode;
    std::uint64_t m_group_count = 0;
    std::uint64_t m_picture_samples = 0;
    // Room for the rows of means of every scan of a group in deep noise, and what they keep.
    static constexpr std::size_t MAX_SCANS = 4;
    struct DeepRow {
        std::vector<double> long_hz;
        std::vector<double> short_hz;
        std::vector<double> kept_hz;
        double short_samples = 0.0;
    };
    std::array<DeepRow, MAX_SCANS> m_deep_rows;
};

}  // namespace tessaron::rx
