/*
 * Keeps the latest reception report in a slot shared by two threads and decides when a redraw is
 * requested. publish_snapshot merges untaken parts into the new report, reduces the result to a
 * SnapshotSummary and compares that with the one stored in the slot. take_receive_snapshot empties
 * the slot but leaves the summary, so repaints follow the last report published, not the last one
 * taken.
 */
#include "sstv_rx/session/receive_snapshot.hpp"

#include "base/saturating.hpp"

#include <algorithm>
#include <utility>

namespace tessaron::rx {
namespace {

// Coarsens progress to steps 0 to 128, so small advances leave the summary equal: 0.503 gives
// 64.38 and so 64, the same as 0.5, while 0.51 gives 65.
std::uint8_t progress_step(float progress) {
    return base::saturating_truncate<std::uint8_t>(static_cast<double>(std::clamp(progress, 0.0f, 1.0f)) *
                                                   128.0);
}

// Moves what the application never took from `older` into `newer` where `newer` has none.
void carry_over(ReceiveSnapshot& older, ReceiveSnapshot& newer) {
    // A moved-from optional stays engaged, so `older` must not be read afterwards;
    // publish_snapshot overwrites it under the same lock.
    if (!newer.raster) {
        newer.raster = std::move(older.raster);
    }
    if (!newer.error) {
        newer.error = std::move(older.error);
    }
    if (!newer.picture) {
        newer.picture = std::move(older.picture);
    }
}

}  // namespace

SnapshotSummary summarize(const ReceiveSnapshot& snapshot) {
    const bool receiving = snapshot.state.tag == ReceiveStateTag::Receiving;
    return {
        .tag = static_cast<std::uint64_t>(snapshot.state.tag),
        .rows = receiving ? snapshot.state.rows : 0,
        .total = receiving ? snapshot.state.total : 0,
        .call_signs = snapshot.call_signs.size(),
        .extensions = snapshot.extensions.size(),
        .lost_samples = snapshot.lost_samples,
        .raster = snapshot.raster.has_value(),
        .picture = snapshot.picture.has_value(),
        .error = snapshot.error.has_value(),
        .mode = snapshot.mode,
        .progress_step = progress_step(snapshot.progress),
    };
}

void publish_snapshot(ReceiveStatusSlot& slot, ReceiveSnapshot snapshot) {
    const bool changed = slot.contents.lock_ignoring_poison([&](ReceiveStatusContents& contents) {
        if (contents.snapshot) {
            carry_over(*contents.snapshot, snapshot);
        }
        // Computed after the carry-over, so an inherited raster still counts as present, and
        // before the move below empties `snapshot`.
        const SnapshotSummary summary = summarize(snapshot);
        contents.snapshot = std::move(snapshot);
        if (summary == contents.summary) {
            return false;
        }
        contents.summary = summary;
        return true;
    });
    // An empty std::function is skipped too, since calling one throws.
    if (changed && slot.repaint && *slot.repaint) {
        (*slot.repaint)();
    }
}

std::expected<std::optional<ReceiveSnapshot>, ReceiveError> take_receive_snapshot(ReceiveStatusSlot& slot) {
    auto taken = slot.contents.lock(
        [](ReceiveStatusContents& contents) { return std::exchange(contents.snapshot, std::nullopt); });
    if (!taken) {
        return std::unexpected(ReceiveError::unavailable());
    }
    // An empty optional inside a successful result means nothing was published since the last
    // take.
    return std::move(*taken);
}

ReceiveSnapshot build_receive_snapshot(std::optional<StopOutcome> outcome,
                                       const std::vector<std::string>& call_signs,
                                       const std::vector<std::string>& extensions, float progress,
                                       std::uint64_t lost_samples, std::optional<ReceiveError> error) {
    ReceiveSnapshot snapshot;
    snapshot.call_signs = call_signs;
    snapshot.extensions = extensions;
    // An outcome always brings a raster, but its picture may be absent. State and mode keep their
    // defaults either way.
    if (outcome) {
        snapshot.raster = std::move(outcome->raster);
        snapshot.picture = std::move(outcome->picture);
    }
    snapshot.error = std::move(error);
    snapshot.lost_samples = lost_samples;
    snapshot.progress = progress;
    return snapshot;
}

}  // namespace tessaron::rx
