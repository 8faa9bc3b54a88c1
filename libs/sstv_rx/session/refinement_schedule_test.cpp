/*
 * Drives the refinement schedule with chosen sample counts and canned attempt results, so its
 * timing is checked without audio or a decoder. Each test starts from a Pending state and an unset
 * schedule and passes both through one helper. The first count only sets the schedule; later ones
 * may trigger an attempt. The tests then check where attempts ran and which phase was left.
 */
#include "sstv_rx/session/refinement_schedule.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron::rx {
namespace {

constexpr std::uint32_t RATE = 48'000;

DecoderError error_of(DecoderErrorKind kind) {
    return DecoderError{kind};
}

// Appends the staged counts in turn, answering every attempt with `answer`; returns the counts at
// which an attempt was made.
template <class Answer>
std::vector<std::uint64_t> drive(RefinementState& state, RefinementSchedule& schedule,
                                 const std::vector<std::uint64_t>& staged, Answer answer) {
    std::vector<std::uint64_t> attempts;
    for (std::uint64_t n : staged) {
        // The schedule function does not look at the phase itself, so without this stop a finished
        // refinement would be attempted again at 20,192 in the first test.
        if (state.phase != RefinementPhase::Pending) {
            break;
        }
        run_refinement_schedule(state, schedule, n, RATE, [&]() -> std::expected<void, DecoderError> {
            attempts.push_back(n);
            return answer(n);
        });
    }
    return attempts;
}

TEST(RefinementScheduleTest, TheFirstAttemptComesAQuarterSecondAfterCompletion) {
    RefinementState state = RefinementState::pending();
    RefinementSchedule schedule;
    // Completion at 4,096 puts the first attempt at 4,096 + 12,000 = 16,096, so 16,095 is one
    // sample short.
    const auto attempts = drive(state, schedule, {4'096, 8'192, 16'095, 16'096, 20'192},
                                [](std::uint64_t) { return std::expected<void, DecoderError>{}; });
    EXPECT_EQ(schedule.limit, 4'096u + 15u * RATE);
    EXPECT_EQ(attempts, std::vector<std::uint64_t>{16'096});
    EXPECT_EQ(state.phase, RefinementPhase::Done);
    EXPECT_FALSE(state.failure);
}

TEST(RefinementScheduleTest, AShortTailIsRetriedEveryQuarterSecondUntil15Seconds) {
    RefinementState state = RefinementState::pending();
    RefinementSchedule schedule;
    std::vector<std::uint64_t> staged{0};
    // Runs a second past the limit of 720,000 to show that nothing is tried after it. At 708,000 a
    // short tail still reschedules; at 720,000 it is final.
    for (std::uint64_t n = 12'000; n <= 16u * RATE; n += 12'000) {
        staged.push_back(n);
    }
    const auto attempts = drive(state, schedule, staged, [](std::uint64_t) {
        return std::expected<void, DecoderError>(
            std::unexpected(error_of(DecoderErrorKind::InsufficientStagedData)));
    });
    EXPECT_EQ(attempts.size(), 60u);  // at 0.25 s … 15 s of tail
    EXPECT_EQ(attempts.back(), 15u * RATE);
    EXPECT_EQ(state.phase, RefinementPhase::Failed);
    EXPECT_EQ(state.failure,
              ReceiveError::slant_refinement(error_of(DecoderErrorKind::InsufficientStagedData)));
}

TEST(RefinementScheduleTest, AnyOtherFailureIsFinalAtOnce) {
    RefinementState state = RefinementState::pending();
    RefinementSchedule schedule;
    // The tail limit is far off at 12,000, so only the error kind can end the retries here; 24,000
    // is never fed.
    const auto attempts = drive(state, schedule, {0, 12'000, 24'000}, [](std::uint64_t) {
        return std::expected<void, DecoderError>(
            std::unexpected(error_of(DecoderErrorKind::StagingDisabled)));
    });
    EXPECT_EQ(attempts, std::vector<std::uint64_t>{12'000});
    EXPECT_EQ(state.phase, RefinementPhase::Failed);
    ASSERT_TRUE(state.failure);
    EXPECT_EQ(state.failure->kind(), ReceiveErrorKind::SlantRefinement);
}

}  // namespace
}  // namespace tessaron::rx
