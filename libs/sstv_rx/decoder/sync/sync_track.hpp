// The sync tracker of the line decoder: before each group is decoded it measures the group's sync
// pulse, moves the line clock onto the picture's first pulse when it lies near, then shifts it
// when three lines in a row agree on a deviation of two samples or more and the last sixteen do
// not gainsay them, otherwise moves it onto the mean of the recent pulses to a fraction of a
// sample, and stops the picture once too many pulses have gone missing. In deep noise few pulses
// are measured well enough to count, and a group counts too while the sites of the last eight
// pulses still show sync.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/input/sample_staging.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"
#include "sstv_rx/decoder/sync/recent_ring.hpp"
#include "sstv_rx/decoder/sync/sync_observation.hpp"

namespace tessaron::rx {

// Where the recent hits put the clock start (fractional samples), outside deep noise, since the
// clock last jumped.
using HitStarts = RecentRing<double, 128>;

// What the tracker has gathered of a picture. `observations` holds every pulse measured during the
// picture, which the live slant refinement fits.
struct SyncTrackState {
    RecentRing<SyncObservation, 16> recent_observations;
    std::vector<SyncObservation> observations;
    RecentRing<std::int64_t, 3> deviations;       // samples
    RecentRing<SiteContrasts, 8> site_contrasts;  // the observations', 0 without one
    HitStarts hit_starts;
    std::uint64_t tracked_groups = 0;
    std::uint8_t loss_score = 0;
    std::optional<std::uint64_t> last_shift_group;
    bool placed_on_hit = false;  // whether the first hit has been seen
};

struct TrackRules {
    bool track_sync = true;
    bool stop_on_loss = true;
    // From this deviation on (a quarter pulse, in samples) three hits are a clock that started off,
    // such as after another encoder's gap behind the VIS, rather than noise; 0: never.
    std::int64_t gross_deviation = 0;
};

struct TrackVerdict {
    bool stop = false;                  // sync is lost: the picture ends here
    std::optional<std::int64_t> shift;  // samples to move the clock start by
    double nudge = 0.0;                 // samples to move it by otherwise, often a fraction of one
};

// Where the latest `latest` hits put the clock start against `clock_start`: the median of their
// offsets, and the mean of those within 3 samples of it with that mean's standard error. None
// before 4 hits.
struct HitOffset {
    double median = 0.0;
    double mean = 0.0;
    double standard_error = 0.0;
    std::size_t inliers = 0;  // the hits within 3 samples of the median
};
std::optional<HitOffset> hit_offset(const HitStarts& hit_starts, double clock_start, std::size_t latest);

// Whether the sites of the recent pulses show sync: the best of the five sites, averaged over the
// held groups, stands 0.14 above the windows' share. At 0 dB SNR in 3 kHz noise alone stays
// below 0.12 and pulses above 0.17, over a black picture too.
bool sync_present(const SyncTrackState& state);

// Scores group `group`: `hit_deviation` is the measured pulse minus where the clock expects it for
// a hit, none for a miss; `shown` is whether the group counts as a hit for the loss score. From
// the ninth tracked group a shown group lowers the loss score by 2 and any other raises it by 1;
// a score of 8 then stops the picture (with `stop_on_loss`). With `track_sync`, three hits within
// 2 samples of each other, or within a quarter of their mean from the gross deviation on, whose
// mean (truncated) is at least 2 samples shift the clock by that mean, at most once per 6 groups.
TrackVerdict score_sync_group(SyncTrackState& state, std::uint64_t group,
                              std::optional<std::int64_t> hit_deviation, bool shown, const TrackRules& rules);

class SyncTracker {
  public:
    // The tracker of a picture laid out by `profile` at `sample_rate` Hz whose sync strength trails
    // the pulses by `sync_lag_ps`; `track_sync` and `stop_on_loss` as in TrackRules.
    SyncTracker(const sstv::RxRasterProfile& profile, std::uint32_t sample_rate, std::uint64_t sync_lag_ps,
                bool track_sync, bool stop_on_loss);

    // Measures group `group`'s pulse in `live` under `clock` and keeps the observation.
    std::optional<SyncObservation> observe(const SampleStaging& live, const LineClock& clock,
                                           std::uint64_t group);
    // The step before group `group` is decoded: observes its pulse and scores it
    // (score_sync_group). A hit needs confidence 0.2 and a pulse within max(⌈L⌉ ÷ 4, 2) samples of
    // where `clock` expects its centre, L being the group period in samples; in `deep_noise` a
    // group whose recent pulse sites show sync counts as shown too, and no gross deviation is
    // trusted. Outside deep noise a shift stands only where the median of the last 16 hits lies on
    // its side, at least half as far; without one the clock is nudged onto the mean of the hits
    // since it last jumped (those within 3 samples of their median) once that mean lies 0.2
    // samples or more and three standard errors away. The picture's first hit, when it lies 0.2
    // samples to 1 ms from where the clock expects it (and not before sample 0), moves the clock
    // onto it at once. TimeOverflow or
    // SamplePositionOverflow when the expected centre cannot be computed.
    [[nodiscard]] std::expected<TrackVerdict, DecoderError> track(const SampleStaging& live,
                                                                  const LineClock& clock, std::uint64_t group,
                                                                  bool deep_noise);
    // After the clock was refined: the deviations measured under the old one are dropped, and the
    // next shift need not wait.
    void restart_deviations();

    const SyncTrackState& state() const { return m_state; }
    bool track_sync() const { return m_track_sync; }
    bool stop_on_loss() const { return m_stop_on_loss; }

  private:
    sstv::RxRasterProfile m_profile;
    std::uint32_t m_sample_rate = 0;
    std::uint64_t m_sync_lag_ps = 0;
    bool m_track_sync = true;
    bool m_stop_on_loss = true;
    SyncTrackState m_state;
};

}  // namespace tessaron::rx
