// The receive thread's report after every block, the slot the application takes it from, and the
// publish step that carries untaken parts over and asks for a repaint only when the summary of
// what is visible changed.
#pragma once

#include "base/slot.hpp"
#include "sstv_rx/session/receive_error.hpp"
#include "sstv_rx/session/received_picture.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::rx {

enum class ReceiveStateTag : std::uint64_t {
    Waiting = 0,    // no picture under way
    Acquiring = 1,  // a picture has started, no line decoded yet
    Receiving = 2,  // rows of total decoded
    Complete = 3,
    Stopped = 4,  // loss of sync, a stall or a reset
};

struct ReceiveState {
    ReceiveStateTag tag = ReceiveStateTag::Waiting;
    std::uint64_t rows = 0;   // Receiving only
    std::uint64_t total = 0;  // Receiving only: the mode's lines

    static ReceiveState receiving(std::uint64_t rows, std::uint64_t total) {
        return {ReceiveStateTag::Receiving, rows, total};
    }

    friend bool operator==(const ReceiveState&, const ReceiveState&) = default;
};

inline constexpr std::uint8_t NO_RECEIVE_MODE = 255;

struct ReceiveSnapshot {
    ReceiveState state;
    std::vector<std::string> call_signs;  // every distinct call sign since the thread started
    std::vector<std::string> extensions;  // every distinct extension text since the thread started
    std::optional<RgbaImage> raster;      // the picture being received, when there is news
    std::optional<ReceivedPicture> picture;
    std::optional<ReceiveError> error;  // the thread's latest failure, reported once
    std::uint64_t lost_samples = 0;
    float progress = 0.0f;                // fraction of the lines decoded, 0 to 1
    std::uint8_t mode = NO_RECEIVE_MODE;  // SstvMode of the picture under way or last received

    friend bool operator==(const ReceiveSnapshot&, const ReceiveSnapshot&) = default;
};

// Waiting, with nothing heard, nothing to show and no mode.
inline ReceiveSnapshot empty_receive_snapshot() {
    return {};
}

// What decides whether a new snapshot is worth a repaint.
struct SnapshotSummary {
    std::uint64_t tag = 0;
    std::uint64_t rows = 0;   // compared only while Receiving
    std::uint64_t total = 0;  // compared only while Receiving
    std::uint64_t call_signs = 0;
    std::uint64_t extensions = 0;
    std::uint64_t lost_samples = 0;
    bool raster = false;
    bool picture = false;
    bool error = false;
    std::uint8_t mode = NO_RECEIVE_MODE;
    std::uint8_t progress_step = 0;  // progress clamped to [0, 1] × 128, truncated

    friend bool operator==(const SnapshotSummary&, const SnapshotSummary&) = default;
};

SnapshotSummary summarize(const ReceiveSnapshot& snapshot);

// Asks the window for a redraw; called from the receive thread.
using RepaintRequest = std::function<void()>;

struct ReceiveStatusContents {
    SnapshotSummary summary = summarize(empty_receive_snapshot());
    std::optional<ReceiveSnapshot> snapshot;  // the latest one the application has not taken
};

// One per receive thread, shared by the thread and the application.
struct ReceiveStatusSlot {
    explicit ReceiveStatusSlot(std::optional<RepaintRequest> repaint_request = std::nullopt)
        : repaint(std::move(repaint_request)) {}

    base::Slot<ReceiveStatusContents> contents;
    const std::optional<RepaintRequest> repaint;
};

// Replaces the stored snapshot with `snapshot`, which first inherits the untaken raster, error and
// picture of the replaced one where it has none of its own, and requests a repaint after unlocking
// when the summary changed. Never fails: an unavailable slot is written all the same.
void publish_snapshot(ReceiveStatusSlot& slot, ReceiveSnapshot snapshot);

// Takes the stored snapshot out, leaving none. A slot whose thread died gives StateUnavailable
// with the label "reception". UI thread.
[[nodiscard]] std::expected<std::optional<ReceiveSnapshot>, ReceiveError> take_receive_snapshot(
    ReceiveStatusSlot& slot);

// The Waiting snapshot published after a reset or a hold, with the stopped picture if any.
ReceiveSnapshot build_receive_snapshot(std::optional<StopOutcome> outcome,
                                       const std::vector<std::string>& call_signs,
                                       const std::vector<std::string>& extensions, float progress,
                                       std::uint64_t lost_samples, std::optional<ReceiveError> error);

}  // namespace tessaron::rx
