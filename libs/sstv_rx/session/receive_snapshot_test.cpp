/*
 * Exercises the publish and take cycle of the status slot by counting repaint requests and
 * comparing what comes out with what went in. The fixture's slot calls back into a counter, so
 * each test publishes snapshots in a chosen order and checks how many of them changed the summary.
 * Further tests cover a slot marked unavailable and the assembly of a snapshot after a stop.
 */
#include "sstv_rx/session/receive_snapshot.hpp"

#include <gtest/gtest.h>

namespace tessaron::rx {
namespace {

// The callback captures `this` and touches `repaints`, which is declared after the slot; that
// works because the slot's constructor only stores the callback and publish_snapshot is what runs
// it.
struct PublishSnapshotTest : ::testing::Test {
    ReceiveStatusSlot slot{RepaintRequest([this] { ++repaints; })};
    int repaints = 0;

    // Empties the slot as a side effect, so a second call without a publish in between fails its
    // expectation. EXPECT is used because ASSERT cannot return from a function with a result.
    ReceiveSnapshot taken() {
        auto snapshot = take_receive_snapshot(slot);
        EXPECT_TRUE(snapshot.has_value());
        EXPECT_TRUE(snapshot->has_value());
        return snapshot->value_or(ReceiveSnapshot{});
    }
};

RgbaImage one_pixel(std::uint8_t red) {
    return RgbaImage{{red, 0, 0, 255}, 1, 1};
}

ReceivedPicture picture_at(std::string timestamp) {
    return ReceivedPicture{one_pixel(9), std::move(timestamp), {"JA1ABC"}, sstv::SstvMode::Robot36};
}

TEST_F(PublishSnapshotTest, TheEmptySnapshotMatchesANewSlotAndAsksForNoRepaint) {
    publish_snapshot(slot, empty_receive_snapshot());
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(taken(), empty_receive_snapshot());
    // The second take succeeds but holds nothing, which sets an empty slot apart from an
    // unavailable one.
    auto none = take_receive_snapshot(slot);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

TEST_F(PublishSnapshotTest, IdenticalSummariesReplaceTheSnapshotButRepaintOnce) {
    ReceiveSnapshot first;
    // Against a new slot's summary the tag, rows, total, mode and progress step all differ (10/240
    // × 128 is 5.33, so step 5), yet one publish makes one request however many fields changed.
    first.state = ReceiveState::receiving(10, 240);
    first.progress = 10.0f / 240.0f;
    first.mode = 0;
    ReceiveSnapshot second = first;
    second.lost_samples = 0;
    second.call_signs = {};
    publish_snapshot(slot, first);
    publish_snapshot(slot, second);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(taken(), second);
}

TEST_F(PublishSnapshotTest, UntakenRasterErrorAndPictureAreCarriedIntoTheNewerSnapshot) {
    ReceiveSnapshot first;
    first.raster = one_pixel(1);
    first.error = ReceiveError::capture_overrun();
    first.picture = picture_at("2026-01-02T03:04:05+09:00");
    publish_snapshot(slot, first);
    // This snapshot has none of the three optional parts, so each one found below must have come
    // from `first`.
    publish_snapshot(slot, ReceiveSnapshot{});
    const ReceiveSnapshot kept = taken();
    EXPECT_EQ(kept.raster, one_pixel(1));
    EXPECT_EQ(kept.error, ReceiveError::capture_overrun());
    EXPECT_EQ(kept.picture, picture_at("2026-01-02T03:04:05+09:00"));
    // Taken once, it is gone from the next snapshot.
    publish_snapshot(slot, ReceiveSnapshot{});
    EXPECT_EQ(taken(), ReceiveSnapshot{});
}

TEST_F(PublishSnapshotTest, ANewerRasterErrorOrPictureWinsOverTheUntakenOne) {
    ReceiveSnapshot first;
    first.raster = one_pixel(1);
    first.error = ReceiveError::capture_overrun();
    first.picture = picture_at("first");
    ReceiveSnapshot second;
    second.raster = one_pixel(2);
    second.error = ReceiveError::unavailable();
    second.picture = picture_at("second");
    publish_snapshot(slot, first);
    publish_snapshot(slot, second);
    // Comparing whole snapshots shows that nothing of `first` leaks in when the newer one has all
    // three parts.
    EXPECT_EQ(taken(), second);
}

TEST_F(PublishSnapshotTest, RepaintsFollowTheProgressStepOnlyOutsideReceivingRowCounts) {
    struct Case {
        ReceiveState state;
        float progress;
        int repaints;
    };
    // The first publish of each row differs from the empty summary by its state and repaints once.
    const Case cases[] = {
        {ReceiveState{ReceiveStateTag::Stopped}, 0.503f, 1},  // step 64, as 0.5
        {ReceiveState{ReceiveStateTag::Stopped}, 0.51f, 2},   // step 65
        {ReceiveState::receiving(120, 240), 0.503f, 2},       // new row count
        {ReceiveState{ReceiveStateTag::Complete}, 7.0f, 2},   // clamped to 1: step 128
    };
    for (const Case& c : cases) {
        // A slot remembers its last summary, so each case needs its own to start from the empty
        // one; the counter is shared by all cases and is reset for the same reason.
        ReceiveStatusSlot fresh{RepaintRequest([this] { ++repaints; })};
        repaints = 0;
        ReceiveSnapshot half;
        half.state = c.state;
        half.progress = 0.5f;
        if (c.state.tag == ReceiveStateTag::Receiving) {
            // One row short of the case's 120, so the second publish changes only the row count:
            // 0.5 and 0.503 both give step 64.
            half.state.rows = 119;
        }
        publish_snapshot(fresh, half);
        ReceiveSnapshot next = half;
        next.state = c.state;
        next.progress = c.progress;
        publish_snapshot(fresh, next);
        EXPECT_EQ(repaints, c.repaints) << "progress " << c.progress;
    }
}

TEST_F(PublishSnapshotTest, EveryVisibleChangeAsksForARepaint) {
    ReceiveSnapshot base;
    base.state = ReceiveState{ReceiveStateTag::Acquiring};
    publish_snapshot(slot, base);
    // Each change is applied to the same `base`, so they accumulate and every publish differs from
    // the one before in a single respect. A snapshot is passed by copy, which leaves `base` intact
    // for the next round.
    const auto changes = std::vector<std::function<void(ReceiveSnapshot&)>>{
        [](ReceiveSnapshot& s) { s.call_signs.push_back("JA1ABC"); },
        [](ReceiveSnapshot& s) { s.extensions.push_back("007"); },
        [](ReceiveSnapshot& s) { s.lost_samples = 5; },
        [](ReceiveSnapshot& s) { s.mode = 3; },
        [](ReceiveSnapshot& s) { s.state = ReceiveState{ReceiveStateTag::Complete}; },
    };
    // Starts at 1 for the Acquiring snapshot published above; the five changes bring it to 6 and
    // the raster to 7.
    int expected = 1;
    for (const auto& change : changes) {
        change(base);
        publish_snapshot(slot, base);
        EXPECT_EQ(repaints, ++expected);
    }
    // The attached raster, error and picture count too, each once while untaken.
    ReceiveSnapshot with_raster = base;
    with_raster.raster = one_pixel(1);
    publish_snapshot(slot, with_raster);
    EXPECT_EQ(repaints, ++expected);
    // Nothing is taken in this test, which is why the raster is still there to inherit. Had it
    // been taken, the raster flag would drop to false and ask for another repaint.
    publish_snapshot(slot, base);  // inherits the raster: the summary is the same
    EXPECT_EQ(repaints, expected);
}

TEST(ReceiveStatusSlotTest, AnUnavailableSlotIsWrittenAllTheSameButReadAsUnavailableReception) {
    ReceiveStatusSlot slot;
    slot.contents.mark_unavailable();
    // This slot has no repaint callback, which publish_snapshot accepts.
    publish_snapshot(slot, ReceiveSnapshot{});
    const auto taken = take_receive_snapshot(slot);
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(to_string(taken.error()), "reception state is unavailable");
}

TEST(BuildReceiveSnapshotTest, AResetPublishesWaitingWithTheStoppedPicture) {
    // The picture's mode is Robot36, yet the snapshot is expected to report NO_RECEIVE_MODE: the
    // mode is not derived from the outcome.
    StopOutcome outcome{one_pixel(4), picture_at("t")};
    const auto snapshot =
        build_receive_snapshot(outcome, {"JA1ABC"}, {"007"}, 0.75f, 12, ReceiveError::capture_overrun());
    EXPECT_EQ(snapshot.state, ReceiveState{});
    EXPECT_EQ(snapshot.call_signs, std::vector<std::string>{"JA1ABC"});
    EXPECT_EQ(snapshot.extensions, std::vector<std::string>{"007"});
    EXPECT_EQ(snapshot.raster, one_pixel(4));
    EXPECT_EQ(snapshot.picture, picture_at("t"));
    EXPECT_EQ(snapshot.error, ReceiveError::capture_overrun());
    EXPECT_EQ(snapshot.lost_samples, 12u);
    EXPECT_EQ(snapshot.progress, 0.75f);
    EXPECT_EQ(snapshot.mode, NO_RECEIVE_MODE);

    const auto without = build_receive_snapshot(std::nullopt, {}, {}, 0.0f, 0, std::nullopt);
    EXPECT_EQ(without, empty_receive_snapshot());
}

}  // namespace
}  // namespace tessaron::rx
