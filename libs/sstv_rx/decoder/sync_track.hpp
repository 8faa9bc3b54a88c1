// The sync tracker of the line decoder: before each group is decoded it measures the group's sync
// pulse, shifts the line clock when three lines in a row agree on a deviation of two samples or
// more, and stops the picture once too many pulses have gone missing. In deep noise few pulses
// are measured well enough to count, and a group counts too while the sites of the last eight
// pulses still show sync.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/recent_ring.hpp"
#include "sstv_rx/decoder/sync/sync_observation.hpp"

namespace tessaron::rx {

// The sync tracker's part of the decoder. `observations` holds every pulse measured during the
// picture, which the live slant refinement fits.
struct SyncTrackState {
    RecentRing<SyncObservation, 16> recent_observations;
    std::vector<SyncObservation> observations;
    RecentRing<std::int64_t, 3> deviations;       // samples
    RecentRing<SiteContrasts, 8> site_contrasts;  // the observations', 0 without one
    std::uint64_t tracked_groups = 0;
    std::uint8_t loss_score = 0;
    std::optional<std::uint64_t> last_shift_group;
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
};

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

}  // namespace tessaron::rx
