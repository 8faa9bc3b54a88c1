// The sync tracker of the line decoder: before each group is decoded it measures the group's sync
// pulse, shifts the line clock when three lines in a row agree on a deviation of two samples or
// more, and stops the picture once too many pulses have gone missing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "sstv/error.hpp"
#include "sstv_rx/decoder/recent_ring.hpp"
#include "sstv_rx/decoder/sync/sync_observation.hpp"

namespace tessaron::rx {

// The sync tracker's part of the decoder. `observations` holds every pulse measured during the
// picture, which the live slant refinement fits.
struct SyncTrackState {
    RecentRing<SyncObservation, 16> recent_observations;
    std::vector<SyncObservation> observations;
    RecentRing<std::int64_t, 3> deviations;  // samples
    std::uint64_t tracked_groups = 0;
    std::uint8_t loss_score = 0;
    std::optional<std::uint64_t> last_shift_group;
};

struct TrackVerdict {
    bool stop = false;                  // sync is lost: the picture ends here
    std::optional<std::int64_t> shift;  // samples to move the clock start by
};

// Scores group `group`: `hit_deviation` is the measured pulse minus where the clock expects it for
// a hit, none for a miss. From the ninth tracked group a hit lowers the loss score by 2 and a miss
// raises it by 1; a score of 8 after a miss stops the picture (with `stop_on_loss`). With
// `track_sync`, three hits within 2 samples of each other whose mean (truncated) is at least 2
// samples shift the clock by that mean, at most once per 6 groups.
TrackVerdict score_sync_group(SyncTrackState& state, std::uint64_t group,
                              std::optional<std::int64_t> hit_deviation, bool track_sync, bool stop_on_loss);

}  // namespace tessaron::rx
