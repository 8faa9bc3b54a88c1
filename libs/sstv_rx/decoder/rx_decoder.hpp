// The line decoder of one picture: the composition of its stagings, its line clock, the sync
// tracker, the decoder of each group's pixels, the live slant refinement and the rebuild after
// completion, over the raster they share, whose progress it reports as events. The block driver
// (process_block) takes these steps in turn as samples arrive; a driver that takes them otherwise,
// such as one without sync tracking, uses the steps themselves. Belongs to the receive thread; no
// locking inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "sstv/image/mode.hpp"
#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/decoder_raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/input/decoder_stagings.hpp"
#include "sstv_rx/decoder/live_refinement.hpp"
#include "sstv_rx/decoder/picture_rebuild.hpp"
#include "sstv_rx/decoder/rebuild/rebuild_report.hpp"
#include "sstv_rx/decoder/scan_group_decoder.hpp"
#include "sstv_rx/decoder/sync/group_clock.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"
#include "sstv_rx/decoder/sync/sync_track.hpp"
#include "sstv_rx/front_end/demodulated_block.hpp"

namespace tessaron::rx {

struct ProcessedBlock {
    std::size_t consumed = 0;                  // samples of the block taken, also after an error
    std::expected<void, DecoderError> status;  // the error that ended the call, if one did
};

class RxDecoder {
  public:
    // UnsupportedRxMode for a mode without a raster profile, InvalidSampleRate for rate 0. With
    // `refine_slant` the rebuild staging may hold the whole picture plus 25 s.
    [[nodiscard]] static std::expected<RxDecoder, DecoderError> create(sstv::SstvMode mode,
                                                                       std::uint32_t sample_rate,
                                                                       bool started_by_vis,
                                                                       bool refine_slant);

    sstv::SstvMode mode() const { return m_mode; }
    const sstv::RxRasterProfile& profile() const { return m_profile; }
    std::uint32_t sample_rate() const { return m_sample_rate; }
    std::uint64_t sync_lag_ps() const { return m_sync_lag_ps; }
    // ⌈G × P × r ÷ 10^12⌉: the samples the whole picture spans at the nominal rate.
    std::uint64_t picture_samples() const { return m_picture_samples; }
    // G: line groups per picture.
    std::uint64_t group_count() const { return m_groups.group_count(); }
    bool started_by_vis() const { return m_started_by_vis; }
    bool track_sync() const { return m_tracker.track_sync(); }
    bool refine_slant() const { return m_refine_slant; }
    bool stop_on_loss() const { return m_tracker.stop_on_loss(); }
    std::uint64_t scan_trim_ps() const { return m_scans.scan_trim_ps(); }
    // Whether anything shows the picture while it arrives (LiveRefinement::set_live_picture_shown).
    void set_live_picture_shown(bool shown) { m_refinement.set_live_picture_shown(shown); }
    bool live_picture_shown() const { return m_refinement.live_picture_shown(); }
    // SCAN_EDGE_GUARD_PS at first; 0 for a feed whose frequencies step exactly at the tone edges.
    std::uint64_t scan_edge_guard_ps() const { return m_scans.reader().scan_edge_guard_ps(); }
    void set_scan_edge_guard_ps(std::uint64_t guard_ps) { m_scans.reader().set_scan_edge_guard_ps(guard_ps); }

    // Reads for the snapshot, the rebuild and the tests.
    const DecoderState& state() const { return m_raster.state; }
    std::uint64_t rows_counted() const { return m_raster.rows_counted; }
    // The clock, the picture, its colour-difference planes, the next group and the queued events.
    const DecoderRaster& raster() const { return m_raster; }
    // The noise the sync pulses showed so far (NoiseGauge::variance_hz2).
    double noise_variance_hz2() const { return m_scans.reader().noise().variance_hz2(); }
    // The staged frequencies come from the long lag of deep noise from now on (NoiseGauge::read_deep).
    void read_deep_noise(double repeat_hz) { m_scans.reader().noise().read_deep(repeat_hz); }
    bool reads_deep_noise() const { return m_scans.reader().noise().deep(); }
    const sstv::RgbPicture& picture() const { return m_raster.picture; }
    // The line clock once placed or acquired.
    const std::optional<LineClock>& clock() const { return m_raster.clock; }
    // Where the groups lie under a clock.
    const GroupClock& groups() const { return m_groups; }
    // The pulses measured so far and the tracker's scores.
    const SyncTracker& sync_tracker() const { return m_tracker; }
    // The group the last clock shift of the sync tracker was made at.
    std::optional<std::uint64_t> last_clock_shift_group() const { return m_tracker.state().last_shift_group; }
    // The stagings, from the first sample taken on: the live one the groups are decoded from and,
    // with slant correction, the rebuild one that keeps the whole picture (with room for the whole
    // picture plus 25 s).
    const DecoderStagings& stagings() const { return m_stagings; }
    // Raised (stopping at the largest value) whenever the picture's pixels change.
    std::uint64_t revision() const { return m_revision; }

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
    [[nodiscard]] std::expected<void, DecoderError> append_rebuild_block(const DemodulatedBlock& block);
    // Ends the picture where it stands: state Stopped with the rows counted so far and a Stopped
    // event queued, so that process_block takes nothing more. For lost sync, a stall or a reset.
    void stop();

    // The block driver's steps.
    //
    // Validates and stages samples into both stagings (DecoderStagings::stage).
    [[nodiscard]] std::expected<void, DecoderError> stage(const DemodulatedBlock& block, std::size_t start,
                                                          std::size_t count) {
        return m_stagings.stage(block, start, count);
    }
    // Takes `clock` and moves on to the first group whose pixel 0 lies in the live staging under
    // it, counting the rows before it as done (they stay black); state Receiving.
    // RasterNotAcquired when there is none.
    [[nodiscard]] std::expected<void, DecoderError> start_receiving(const LineClock& clock);
    // Whether every sample of the next group's last pixel is staged; false once every group is done.
    [[nodiscard]] std::expected<bool, DecoderError> next_group_ready() const;
    // The sync tracker's step for the next group: observes its pulse, scores it, and then moves the
    // clock (queueing ClockShifted) or stops (queueing Stopped). TimeOverflow or
    // SamplePositionOverflow when the expected centre cannot be computed.
    [[nodiscard]] std::expected<void, DecoderError> track_group_sync();
    // Only measures and keeps the next group's pulse, for the slant fits.
    void observe_group_sync();
    // Decodes the next group and queues its rows as RowDecoded events (a two-line group's second
    // row after its first).
    [[nodiscard]] std::expected<void, DecoderError> decode_next_group();

    // Decodes group `next_group` from the live staging (ScanGroupDecoder::decode) and returns the
    // first row written; then raises the revision, keeps a two-line group's second row pending and
    // drops the staged samples before the group's start. An error leaves next_group unchanged.
    [[nodiscard]] std::expected<std::uint64_t, DecoderError> decode_scan_group();
    // Decodes groups until next_group reaches `target`, with no events and no rows counted.
    [[nodiscard]] std::expected<void, DecoderError> decode_lines_until(std::uint64_t target);
    // Takes the oldest event; a RowDecoded counts its row and moves the state to Receiving, or to
    // Complete with the last row.
    std::optional<DecoderEvent> pop_decoder_event();

    // The live slant refinement after a decoded group (LiveRefinement::refine), raising the
    // revision when it decodes again. Does nothing without slant correction.
    void refine_slant_live();
    // LiveRefinement::redecode_with_clock, raising the revision on success. Needs slant correction.
    [[nodiscard]] std::expected<std::uint64_t, DecoderError> redecode_with_clock(double start, double rate,
                                                                                 std::uint64_t groups);
    // PictureRebuild::rebuild, raising the revision on success: the report carries the new one.
    [[nodiscard]] std::expected<RebuildReport, DecoderError> rebuild_after_complete();

  private:
    class GroupRunner;  // the block driver's loop over one stretch of a block

    RxDecoder(sstv::SstvMode mode, const sstv::RxRasterProfile& profile, std::uint32_t sample_rate,
              bool started_by_vis, bool refine_slant);

    // The window of the next group's last pixel; none once every group is decoded.
    [[nodiscard]] std::expected<std::optional<SampleWindow>, DecoderError> next_group_window() const;
    const LineClock& clock_checked() const;
    RedecodeParts redecode_parts() { return {m_raster, m_stagings, m_scans}; }
    void raise_revision();

    sstv::SstvMode m_mode;
    sstv::RxRasterProfile m_profile;
    std::uint32_t m_sample_rate = 0;
    std::uint64_t m_sync_lag_ps = 0;
    bool m_started_by_vis = false;
    bool m_refine_slant = false;
    std::uint64_t m_picture_samples = 0;
    GroupClock m_groups;
    SyncTracker m_tracker;
    ScanGroupDecoder m_scans;
    LiveRefinement m_refinement;
    PictureRebuild m_rebuild;
    DecoderStagings m_stagings;
    DecoderRaster m_raster;
    std::uint64_t m_revision = 0;
};

}  // namespace tessaron::rx
