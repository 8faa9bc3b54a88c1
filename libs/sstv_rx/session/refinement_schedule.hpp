// When a completed picture's slant refinement is tried: a quarter second of tail after completion,
// then every further quarter second while the tail is still too short, for up to 15 s of tail.
// The picture is handed out only once the refinement has finished one way or the other.
#pragma once

#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/session/receive_error.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>

namespace tessaron::rx {

enum class RefinementPhase : std::uint8_t {
    Off,      // slant correction was off when the picture started, or the refinement was cancelled
    Pending,  // slant correction on, refinement not yet finished
    Done,
    Failed,  // `failure` holds the error still to report
};

struct RefinementState {
    RefinementPhase phase = RefinementPhase::Off;
    std::optional<ReceiveError> failure;  // Failed only: StagingTail or SlantRefinement

    static RefinementState pending() { return {RefinementPhase::Pending, std::nullopt}; }
    static RefinementState failed(ReceiveError error) { return {RefinementPhase::Failed, std::move(error)}; }
};

// Tail sample counts of the rebuild staging; 0 means not scheduled yet.
struct RefinementSchedule {
    std::uint64_t next = 0;   // the next attempt is made at this many staged samples
    std::uint64_t limit = 0;  // after this many, a failed attempt is final
};

// Runs after a block went into the rebuild staging of a Complete picture whose refinement is
// Pending; `staged` is the number of samples now in that staging and `attempt` runs the rebuild
// after completion, returning its error on failure.
template <class Attempt>
void run_refinement_schedule(RefinementState& state, RefinementSchedule& schedule, std::uint64_t staged,
                             std::uint32_t rate, Attempt&& attempt) {
    const std::uint64_t quarter_second = std::max<std::uint64_t>(rate / 4, 1);
    if (schedule.limit == 0) {
        schedule.limit = staged + 15 * static_cast<std::uint64_t>(rate);
        schedule.next = staged + quarter_second;
        return;
    }
    if (staged < schedule.next) {
        return;
    }
    const std::expected<void, DecoderError> result = attempt();
    if (result) {
        state = {RefinementPhase::Done, std::nullopt};
    } else if (result.error().kind == DecoderErrorKind::InsufficientStagedData && staged < schedule.limit) {
        schedule.next = staged + quarter_second;
    } else {
        state = RefinementState::failed(ReceiveError::slant_refinement(result.error()));
    }
}

}  // namespace tessaron::rx
