// The live slant refinement: after each decoded group it fits the sync pulses measured so far and,
// when the fitted rate strays from the clock, decodes the picture so far again from the rebuild
// staging under the fitted clock and lets live decoding go on from the first group not covered.
// Receive thread only.
#pragma once

#include <cstdint>
#include <expected>

#include "sstv/image/mode.hpp"
#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/rebuild/rebuild.hpp"
#include "sstv_rx/decoder/redecode_parts.hpp"
#include "sstv_rx/decoder/sync/sync_track.hpp"

namespace tessaron::rx {

class LiveRefinement {
  public:
    // The refinement of a picture of `mode` laid out by `profile`, sampled at `sample_rate` Hz,
    // whose sync strength trails the pulses by `sync_lag_ps`.
    LiveRefinement(sstv::SstvMode mode, const sstv::RxRasterProfile& profile, std::uint32_t sample_rate,
                   std::uint64_t sync_lag_ps);

    // Whether anything shows the picture while it arrives (yes at first). Where nothing does, a
    // re-decode moves the clock and measures the groups' noise again as it would, but leaves their
    // pixels as they were: they change only what would be shown, and the rebuild after completion
    // decodes the whole picture anew.
    void set_live_picture_shown(bool shown) { m_live_picture_shown = shown; }
    bool live_picture_shown() const { return m_live_picture_shown; }

    // After a decoded group: fits the tracker's observations and, at most once per 8 groups,
    // decodes the picture so far again when the mean fitted rate strays from the clock by more
    // than max(3200 ÷ next_group, 8) ppm; then restarts the tracker's deviations and queues
    // ClockRefined. Whether it decoded again: nothing without a rebuild staging or before group 8,
    // and a failed re-decode leaves everything as it was.
    bool refine(const RedecodeParts& parts, SyncTracker& tracker);
    // Decodes groups 0 … J − 1 again from the rebuild staging under {start, rate}, J being the
    // leading groups below `groups` the rebuild staging covers, and moves the live staging and the
    // raster on to group J, counting the rows before it less those still queued. Returns J.
    // InsufficientStagedSync when J is 0; a decoding error restores the previous raster. Needs the
    // rebuild staging.
    [[nodiscard]] std::expected<std::uint64_t, DecoderError> redecode_with_clock(const RedecodeParts& parts,
                                                                                 double start, double rate,
                                                                                 std::uint64_t groups);

  private:
    // Measures the noise of groups 0 … `groups` − 1 from `staging` under the raster's clock, as
    // decoding them again would.
    static void observe_noise_again(const RedecodeParts& parts, const SampleStaging& staging,
                                    std::uint64_t groups);

    sstv::SstvMode m_mode;
    std::uint64_t m_line_period_ps = 0;
    Rebuild m_rebuild;
    bool m_live_picture_shown = true;
};

}  // namespace tessaron::rx
