// Slant: pictures sent with a sample-rate error, refined while they arrive and rebuilt after.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/decoder/testing/decode_driver.hpp"
#include "sstv_rx/decoder/testing/picture_tones.hpp"
#include "sstv_rx/decoder/testing/test_pictures.hpp"
#include "sstv_rx/testing/picture_quality.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint32_t RATE = 48000;
// The picture follows the preamble and the VIS header: 1.71 s into the reception.
constexpr std::uint64_t PICTURE_START = 82'080;

// A picture with a white edge at its middle column, sent with a rate error, and a slant-correcting
// decoder fed from it.
struct SlantedReception {
    sstv::SstvMode mode;
    std::size_t edge;
    std::vector<testing::FeedTone> tones;
    testing::IdealFeed feed;
    RxDecoder decoder;
    testing::DecodeDriver<> driver;

    SlantedReception(sstv::SstvMode sent_mode, double ppm)
        : mode(sent_mode),
          edge(sstv::mode_spec(mode).width / 2),
          tones(testing::picture_tones(testing::edge_picture(mode, edge), mode)),
          feed(tones, RATE, {.rate_error_ppm = ppm, .first_sample = PICTURE_START}),
          decoder(*RxDecoder::create(mode, RATE, true, true)),
          driver(feed) {}

    void receive(const testing::DriveOptions& options) {
        const auto received = driver.run(decoder, options);
        ASSERT_TRUE(received) << debug_string(received.error());
    }

    // The largest distance of any row's edge from where it was sent.
    std::size_t worst_edge_offset() const {
        const sstv::RgbPicture& picture = decoder.picture();
        std::size_t worst = 0;
        for (std::size_t y = 0; y < picture.height; ++y) {
            std::size_t x = 0;
            while (x < picture.width && picture.at(x, y)[1] < 128) {
                ++x;
            }
            worst = std::max(worst, x > edge ? x - edge : edge - x);
        }
        return worst;
    }
};

struct SlantCase {
    sstv::SstvMode mode;
    double ppm;
};

class RebuildAfterComplete : public ::testing::TestWithParam<SlantCase> {};

TEST_P(RebuildAfterComplete, StraightensASlantedPicture) {
    SlantedReception reception(GetParam().mode, GetParam().ppm);
    reception.receive({.refine_live = false});
    ASSERT_EQ(reception.decoder.state(), DecoderState::complete());
    EXPECT_GT(reception.worst_edge_offset(), 5U);  // decoded with the nominal clock

    ASSERT_TRUE(reception.driver.stage_tail(reception.decoder, RATE));
    const std::uint64_t revision = reception.decoder.revision();
    const auto report = reception.decoder.rebuild_after_complete();
    ASSERT_TRUE(report) << debug_string(report.error());
    EXPECT_NEAR(report->ppm, GetParam().ppm, 2.0);
    EXPECT_EQ(report->inliers, reception.decoder.group_count());
    EXPECT_EQ(report->revision, revision + 1);
    EXPECT_EQ(reception.decoder.revision(), revision + 1);
    EXPECT_EQ(reception.decoder.state(), DecoderState::complete());
    EXPECT_EQ(reception.decoder.rows_counted(), sstv::mode_spec(GetParam().mode).lines);
    EXPECT_LE(reception.worst_edge_offset(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    RateErrors, RebuildAfterComplete,
    ::testing::Values(SlantCase{sstv::SstvMode::Martin1, 300.0}, SlantCase{sstv::SstvMode::Martin1, -300.0},
                      SlantCase{sstv::SstvMode::Scottie2, 300.0}, SlantCase{sstv::SstvMode::Pd50, -300.0},
                      SlantCase{sstv::SstvMode::Robot36, 300.0}),
    [](const ::testing::TestParamInfo<SlantCase>& case_info) {
        return to_string(case_info.param.mode) + (case_info.param.ppm > 0 ? "Fast" : "Slow");
    });

TEST(RebuildAfterCompleteTail, AMissingTailLeavesThePictureAsItWas) {
    // 300 ppm slow at the receiver: the true picture ends after the nominal clock's last group.
    SlantedReception reception(sstv::SstvMode::Martin1, 300.0);
    reception.receive({.refine_live = false});
    ASSERT_EQ(reception.decoder.state(), DecoderState::complete());
    const sstv::RgbPicture before = reception.decoder.picture();
    const std::uint64_t revision = reception.decoder.revision();
    const std::uint64_t staged_end = reception.decoder.rebuild_staging()->end();

    const auto failed = reception.decoder.rebuild_after_complete();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, DecoderErrorKind::InsufficientStagedData);
    EXPECT_GE(failed.error().value, staged_end);
    EXPECT_EQ(reception.decoder.picture(), before);
    EXPECT_EQ(reception.decoder.revision(), revision);
    EXPECT_EQ(reception.decoder.state(), DecoderState::complete());
    EXPECT_EQ(reception.decoder.rebuild_staging()->end(), staged_end);

    // Once the tail is there the same call succeeds.
    ASSERT_TRUE(reception.driver.stage_tail(reception.decoder, RATE / 2));
    EXPECT_TRUE(reception.decoder.rebuild_after_complete());
    EXPECT_LE(reception.worst_edge_offset(), 1U);
}

// In deep noise the first pulses of a picture may be lost, and a clock search from scratch then
// locks onto a later one. The rebuild numbers the groups as the live clock did: no row moves.
TEST(RebuildAfterCompleteTail, KeepsTheRowsWhenTheFirstPulsesAreLost) {
    const sstv::SstvMode mode = sstv::SstvMode::Martin1;
    std::vector<testing::FeedTone> tones = testing::picture_tones(testing::noise_picture(mode), mode);
    // The first eight sync pulses, which the tracker does not yet score, become porch.
    std::size_t lost = 0;
    for (testing::FeedTone& tone : tones) {
        if (tone.sync && lost < 8) {
            tone = {1500, tone.duration_ps, false};
            ++lost;
        }
    }
    testing::IdealFeed feed(tones, RATE, {.first_sample = PICTURE_START});
    testing::DecodeDriver driver(feed);
    RxDecoder decoder = *RxDecoder::create(mode, RATE, true, true);
    ASSERT_TRUE(driver.run(decoder, {.refine_live = false}));
    ASSERT_EQ(decoder.state(), DecoderState::complete());
    const sstv::RgbPicture live = decoder.picture();
    const double live_start = decoder.clock()->start;

    ASSERT_TRUE(driver.stage_tail(decoder, RATE));
    const auto report = decoder.rebuild_after_complete();
    ASSERT_TRUE(report) << debug_string(report.error());
    EXPECT_NEAR(report->start, live_start, 2.0);
    EXPECT_GE(test::psnr(live, decoder.picture()), 40.0);
}

TEST(RebuildAfterCompleteTail, NeedsSlantCorrectionAndACompletePicture) {
    const sstv::RgbPicture sent = testing::edge_picture(sstv::SstvMode::Robot36, 100);
    const std::vector<testing::FeedTone> tones = testing::picture_tones(sent, sstv::SstvMode::Robot36);
    testing::IdealFeed feed(tones, RATE);
    testing::DecodeDriver driver(feed);
    RxDecoder plain = *RxDecoder::create(sstv::SstvMode::Robot36, RATE, true, false);
    ASSERT_TRUE(driver.run(plain));
    ASSERT_EQ(plain.state(), DecoderState::complete());
    EXPECT_EQ(plain.rebuild_after_complete().error().kind, DecoderErrorKind::StagingDisabled);

    testing::IdealFeed again(tones, RATE);
    testing::DecodeDriver partial(again);
    RxDecoder unfinished = *RxDecoder::create(sstv::SstvMode::Robot36, RATE, true, true);
    ASSERT_TRUE(partial.run(unfinished, {.stop_at_group = 100}));
    EXPECT_EQ(unfinished.rebuild_after_complete().error().kind, DecoderErrorKind::RxNotComplete);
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
    EXPECT_TRUE(reception.decoder.rebuild_staging());
}

}  // namespace
}  // namespace tessaron::rx
