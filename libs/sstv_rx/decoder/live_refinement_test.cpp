// The live slant refinement: pictures sent with a sample-rate error, refined while they arrive.
#include "sstv_rx/decoder/live_refinement.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/decoder/testing/group_samples.hpp"
#include "sstv_rx/decoder/testing/ideal_feed.hpp"
#include "sstv_rx/decoder/testing/picture_tones.hpp"
#include "sstv_rx/decoder/testing/slanted_reception.hpp"
#include "sstv_rx/decoder/testing/test_pictures.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint32_t RATE = testing::SLANT_RATE;
using testing::PICTURE_START;
using testing::SlantedReception;

// A refinement of a Pd50 picture at 8 kHz, with the parts it is lent: four groups staged in both
// stagings from sample 0 and a raster at group 4 under the nominal clock.
struct LentParts {
    static constexpr std::uint32_t PART_RATE = 8000;
    sstv::SstvMode mode = sstv::SstvMode::Pd50;
    sstv::RxRasterProfile profile = *sstv::rx_raster_profile(mode);
    LiveRefinement refinement{mode, profile, PART_RATE, sync_lag_ps(mode)};
    SyncTracker tracker{profile, PART_RATE, sync_lag_ps(mode), true, true};
    ScanGroupDecoder scans{mode, profile};
    DecoderStagings stagings{1'000'000, 1'000'000};
    DecoderRaster raster = new_decoder_raster(sstv::mode_spec(mode).width, sstv::mode_spec(mode).height);

    LentParts() {
        for (int g = 0; g < 4; ++g) {
            const std::vector<float> group =
                testing::group_samples(profile, PART_RATE, {{{sstv::ScanChannel::Y, 0}, 2300.0f}});
            const std::vector<float> sync(group.size(), 0.0f);
            EXPECT_TRUE(stagings.stage({group, sync, stagings.staged_end().value_or(0)}, 0, group.size()));
        }
        stagings.discard_live_before(*stagings.staged_end() - 10);
        raster.clock = LineClock{0.0, PART_RATE};
        raster.next_group = 4;
        raster.state = DecoderState::receiving(8);
        raster.events.push_back(DecoderEvent::row_decoded(7));
    }

    RedecodeParts parts() { return {raster, stagings, scans}; }
};

TEST(LiveRefinement, RedecodesTheGroupsTheRebuildStagingCovers) {
    for (const bool shown : {true, false}) {
        LentParts lent;
        lent.refinement.set_live_picture_shown(shown);
        EXPECT_EQ(lent.refinement.live_picture_shown(), shown);
        const auto covered = lent.refinement.redecode_with_clock(lent.parts(), 0.0, LentParts::PART_RATE, 3);
        ASSERT_EQ(covered, 3U) << shown;
        EXPECT_EQ(lent.raster.next_group, 3U);
        EXPECT_EQ(lent.raster.rows_counted, 5U);  // six rows, one of them still queued
        EXPECT_EQ(lent.raster.state, DecoderState::receiving(5));
        EXPECT_EQ(lent.raster.events.size(), 1U);
        EXPECT_EQ(lent.stagings.live()->base(), *lent.scans.group_start(*lent.raster.clock, 3));
        // Only a picture someone sees is decoded again; otherwise its pixels stay as they were.
        EXPECT_EQ(lent.raster.picture.at(9, 0) != (sstv::Rgb{0, 0, 0}), shown);
    }
}

TEST(LiveRefinement, NothingCoveredOrNoRebuildStagingLeavesThePartsAsTheyWere) {
    LentParts lent;
    EXPECT_EQ(lent.refinement.redecode_with_clock(lent.parts(), 1e9, LentParts::PART_RATE, 4).error().kind,
              DecoderErrorKind::InsufficientStagedSync);
    EXPECT_EQ(lent.raster.next_group, 4U);
    EXPECT_EQ(lent.raster.clock, (LineClock{0.0, LentParts::PART_RATE}));
    EXPECT_EQ(lent.stagings.live()->base(), *lent.stagings.staged_end() - 10);

    DecoderStagings plain(1'000'000, std::nullopt);
    plain.start(0);
    EXPECT_FALSE(lent.refinement.refine({lent.raster, plain, lent.scans}, lent.tracker));
    EXPECT_EQ(lent.raster.next_group, 4U);
    EXPECT_EQ(lent.raster.events.size(), 1U);
}

TEST(LiveSlantRefinement, ThresholdShrinksWithTheGroupsDecoded) {
    // 300 ppm is below the 400 ppm threshold at group 8 and above the 200 ppm one at group 16.
    SlantedReception reception(sstv::SstvMode::Martin1, 300.0);
    reception.receive({.refine_live = false, .stop_at_group = 8});
    reception.decoder.refine_slant_live();
    EXPECT_TRUE(reception.decoder.raster().events.empty());
    EXPECT_EQ(reception.decoder.clock()->rate, RATE);

    reception.receive({.refine_live = false, .stop_at_group = 16});
    reception.decoder.refine_slant_live();
    ASSERT_EQ(reception.decoder.raster().events.size(), 1U);
    const DecoderEvent refined = reception.decoder.raster().events.front();
    EXPECT_EQ(refined.kind, DecoderEventKind::ClockRefined);
    EXPECT_GE(refined.index, 15U);
    EXPECT_NEAR(refined.rate / RATE - 1.0, 300e-6, 20e-6);
    EXPECT_EQ(reception.decoder.clock()->rate, refined.rate);
    EXPECT_EQ(reception.decoder.raster().next_group, refined.index);
    EXPECT_EQ(reception.decoder.rows_counted(), refined.index);
}

TEST(LiveSlantRefinement, AtMostOnceInEightGroups) {
    SlantedReception reception(sstv::SstvMode::Martin1, 300.0);
    reception.receive({.refine_live = false, .stop_at_group = 20});
    reception.decoder.refine_slant_live();
    ASSERT_EQ(reception.decoder.raster().events.size(), 1U);
    const std::uint64_t refined_at = reception.decoder.raster().events.front().index;
    while (reception.decoder.pop_decoder_event()) {
    }
    // Put the nominal rate back so that every later fit disagrees with the clock again.
    ASSERT_TRUE(reception.decoder.redecode_with_clock(reception.decoder.clock()->start, RATE, refined_at));
    ASSERT_EQ(reception.decoder.clock()->rate, RATE);
    reception.receive({.refine_live = true, .stop_at_group = refined_at + 12});
    std::vector<std::uint64_t> refinements;
    for (const DecoderEvent& event : reception.driver.events()) {
        if (event.kind == DecoderEventKind::ClockRefined) {
            refinements.push_back(event.index);
        }
    }
    ASSERT_FALSE(refinements.empty());
    EXPECT_GE(refinements.front(), refined_at + 7);  // at next_group J + 8, covering up to J + 8 groups
    EXPECT_LE(refinements.front(), refined_at + 8);
}

TEST(LiveSlantRefinement, KeepsTheLivePictureStraight) {
    SlantedReception reception(sstv::SstvMode::Martin1, -300.0);
    reception.receive({});
    ASSERT_EQ(reception.decoder.state(), DecoderState::complete());
    EXPECT_FALSE(reception.driver.events().empty());
    EXPECT_LE(reception.worst_edge_offset(), 2U);
}

// With the tracker at work the deviations it gathered under the old clock are dropped with it.
TEST(LiveSlantRefinement, RestartsTheTrackersDeviations) {
    const sstv::SstvMode mode = sstv::SstvMode::Martin1;
    testing::IdealFeed feed(testing::picture_tones(testing::edge_picture(mode, 160), mode), RATE,
                            {.rate_error_ppm = 300.0, .first_sample = PICTURE_START});
    RxDecoder decoder = *RxDecoder::create(mode, RATE, true, true);
    // Blocks far shorter than the shift the refinement makes, so that the group after it waits.
    std::vector<float> frequency(8);
    std::vector<float> sync(8);
    bool gathered = false;
    while (decoder.clock().value_or(LineClock{0.0, RATE}).rate == RATE &&
           decoder.state().kind != DecoderStateKind::Complete) {
        gathered = gathered || !decoder.sync_tracker().state().deviations.empty();
        const std::uint64_t first = feed.position();
        feed.fill(frequency, sync);
        ASSERT_EQ(decoder.process_block({frequency, sync, first}).consumed, frequency.size());
    }
    ASSERT_NE(decoder.clock()->rate, RATE);  // refined
    EXPECT_TRUE(gathered);
    // Refined after a group; the next group is not yet staged, so nothing was tracked since.
    EXPECT_TRUE(decoder.sync_tracker().state().deviations.empty());
    EXPECT_FALSE(decoder.last_clock_shift_group());
}

TEST(RedecodeWithClock, NothingCoveredIsInsufficientSync) {
    SlantedReception reception(sstv::SstvMode::Martin1, 0.0);
    reception.receive({.refine_live = false, .stop_at_group = 4});
    const std::uint64_t revision = reception.decoder.revision();
    const auto result = reception.decoder.redecode_with_clock(1e9, RATE, 4);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DecoderErrorKind::InsufficientStagedSync);
    EXPECT_EQ(reception.decoder.raster().next_group, 4U);
    EXPECT_EQ(reception.decoder.revision(), revision);
    EXPECT_TRUE(reception.decoder.stagings().rebuild());
}

}  // namespace
}  // namespace tessaron::rx
