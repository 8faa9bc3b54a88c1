/*
 * Runs PictureWaits on hand-written instants, so that limits of seconds are tested without
 * sleeping. The first test feeds sequences of block states and looks for the first stall; the
 * second asks about one finished picture after another, with the wait cleared in between.
 */
#include "sstv_rx/session/picture_waits.hpp"

#include <gtest/gtest.h>

namespace tessaron::rx {
namespace {

using namespace std::chrono_literals;
using Instant = ReceiveClock::Instant;

// Feeds one state per block as the session does and returns the instant of the first stall.
std::optional<Instant> first_stall(PictureWaits& waits,
                                   const std::vector<std::pair<Instant, ReceiveState>>& blocks) {
    for (const auto& [now, state] : blocks) {
        if (waits.note_block_state(state, now)) {
            return now;
        }
    }
    return std::nullopt;
}

TEST(PictureWaitsTest, APictureWithoutProgressStallsAfter20WholeSeconds) {
    const ReceiveState acquiring{ReceiveStateTag::Acquiring};
    const ReceiveState rows_10 = ReceiveState::receiving(10, 240);
    struct Case {
        std::string name;
        std::vector<std::pair<Instant, ReceiveState>> blocks;
        std::optional<Instant> stall;
    };
    // Acquiring first shows at 1 s, which moves the count there and the stall to 21 s. In the row
    // case the eleventh row arrives at 15 s, so 34 s is 19 s later and still within the limit.
    const Case cases[] = {
        {"acquiring", {{1s, acquiring}, {20s, acquiring}, {20'999ms, acquiring}, {21s, acquiring}}, 21s},
        {"same rows", {{0s, rows_10}, {19s, rows_10}, {20s, rows_10}}, 20s},
        {"a new row restarts the count",
         {{0s, rows_10}, {15s, ReceiveState::receiving(11, 240)}, {34s, ReceiveState::receiving(11, 240)}},
         std::nullopt},
        {"complete never stalls",
         {{0s, ReceiveState{ReceiveStateTag::Complete}}, {60s, ReceiveState{ReceiveStateTag::Complete}}},
         std::nullopt},
        {"stopped never stalls",
         {{0s, ReceiveState{ReceiveStateTag::Stopped}}, {60s, ReceiveState{ReceiveStateTag::Stopped}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case needs its own object, since the previous state and the instant of progress
        // carry over.
        PictureWaits waits(0s);
        EXPECT_EQ(first_stall(waits, c.blocks), c.stall) << c.name;
    }

    // After the restart the count starts afresh from Waiting.
    PictureWaits waits(0s);
    ASSERT_EQ(first_stall(waits, {{0s, acquiring}, {20s, acquiring}}), 20s);
    waits.start_over(20s);
    // Acquiring at 21 s differs from the state start_over left, so the count begins there: 40 s
    // makes 19 seconds, 41 s makes 20.
    EXPECT_EQ(first_stall(waits, {{21s, acquiring}, {40s, acquiring}, {41s, acquiring}}), 41s);
}

TEST(PictureWaitsTest, AFinishedPictureIsDueOnItsCallSignOrFourSecondsLater) {
    PictureWaits waits(0s);
    // This first call sets the deadline to 14 s.
    EXPECT_FALSE(waits.picture_due(false, 10s));
    EXPECT_FALSE(waits.picture_due(false, 13'999ms));
    EXPECT_TRUE(waits.picture_due(false, 14s));

    waits.clear_fsk_wait();
    // With the old deadline of 14 s still set this would be due; cleared, it becomes 34 s, and the
    // call sign at 31 s comes before it.
    EXPECT_FALSE(waits.picture_due(false, 30s));
    EXPECT_TRUE(waits.picture_due(true, 31s));

    // Starting over forgets the wait, which then counts from the next finished picture.
    waits.start_over(40s);
    EXPECT_FALSE(waits.picture_due(false, 50s));
    EXPECT_TRUE(waits.picture_due(false, 54s));
}

}  // namespace
}  // namespace tessaron::rx
