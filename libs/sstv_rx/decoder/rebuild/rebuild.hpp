// The slant rebuild's decisions: when the picture so far is decoded again under a clock fitted to
// its sync pulses while it still arrives, how many leading groups a staging covers under a clock,
// and, once the picture is complete, the clock fitted to all of its pulses and the scan trim the
// whole picture is decoded again with. The decoder carries them out. Belongs to the receive thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "sstv/image/mode.hpp"
#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/input/sample_staging.hpp"
#include "sstv_rx/decoder/slant/slant_fit.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"
#include "sstv_rx/decoder/sync/recent_ring.hpp"

namespace tessaron::rx {

// A live re-decode that is due: the clock to decode the picture so far under.
struct LiveRefit {
    double start = 0.0;
    double rate = 0.0;  // the mean of the recent fits
};

// What a rebuild after completion decodes the whole picture with.
struct RebuildPlan {
    SlantFit fit;
    std::uint64_t scan_trim_ps = 0;  // measured_scan_trim_ps under the fit
};

class Rebuild {
  public:
    // The rebuild of a picture of `mode` laid out by `profile`, sampled at `sample_rate` Hz,
    // whose sync strength trails the pulses by `sync_lag_ps`.
    Rebuild(sstv::SstvMode mode, const sstv::RxRasterProfile& profile, std::uint32_t sample_rate,
            std::uint64_t sync_lag_ps);

    // After group next_group − 1 was decoded: fits `observations` and, at most once per 8 groups,
    // asks for a re-decode when the mean fitted rate of the last 16 fits strays from `clock_rate`
    // by more than max(3200 ÷ next_group, 8) ppm. Nothing before group 8.
    std::optional<LiveRefit> plan_live(const std::vector<SyncObservation>& observations, double clock_rate,
                                       std::uint64_t next_group);
    // A live re-decode covered `groups` groups: the spacing counts from there and the fits so far
    // are dropped.
    void refined(std::uint64_t groups);

    // J: the leading groups below `groups` whose edge samples `staging` holds under `clock`.
    std::uint64_t covered_groups(const SampleStaging& staging, const LineClock& clock,
                                 std::uint64_t groups) const;

    // The clock for the complete picture in `staging`: acquired from its first 32 groups, numbered
    // as `live_clock` numbers them, fitted to every group's pulse and, in `deep_noise`, refined by
    // the whole train of pulses; then every group's edge samples must be staged. The errors of the
    // clock search (RasterNotAcquired), InsufficientStagedSync when no fit comes, and
    // InsufficientStagedData (the tail after the picture is still missing).
    [[nodiscard]] std::expected<RebuildPlan, DecoderError> plan_after_complete(const SampleStaging& staging,
                                                                               const LineClock& live_clock,
                                                                               bool deep_noise);

  private:
    void refine_in_deep_noise(SlantFit& fit, const SampleStaging& staging, const LineClock& live_clock);

    sstv::SstvMode m_mode;
    sstv::RxRasterProfile m_profile;
    std::uint32_t m_sample_rate = 0;
    std::uint64_t m_sync_lag_ps = 0;
    std::uint64_t m_group_count = 0;
    std::optional<std::uint64_t> m_last_refinement;
    RecentRing<double, 16> m_fitted_rates;
    std::vector<double> m_pulse_sums;  // the pulse train fit's storage, kept between refinements
};

}  // namespace tessaron::rx
