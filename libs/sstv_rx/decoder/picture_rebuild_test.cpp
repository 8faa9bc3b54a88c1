// The rebuild after completion: pictures sent with a sample-rate error and rebuilt once complete.
#include "sstv_rx/decoder/picture_rebuild.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sstv_rx/decoder/rx_decoder.hpp"
#include "sstv_rx/decoder/testing/decode_driver.hpp"
#include "sstv_rx/decoder/testing/picture_tones.hpp"
#include "sstv_rx/decoder/testing/slanted_reception.hpp"
#include "sstv_rx/decoder/testing/test_pictures.hpp"
#include "sstv_rx/testing/picture_quality.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint32_t RATE = testing::SLANT_RATE;
using testing::PICTURE_START;
using testing::SlantedReception;

// Meets the preconditions one at a time, so each expected error has a single cause: first a
// complete raster without a rebuild staging, then a staging with an unfinished raster, and last
// both in place but nothing to fit.
TEST(PictureRebuild, NeedsARebuildStagingAndACompleteRasterAndLeavesThemOnFailure) {
    const sstv::SstvMode mode = sstv::SstvMode::Robot36;
    const sstv::RxRasterProfile profile = *sstv::rx_raster_profile(mode);
    PictureRebuild rebuild(mode, profile, RATE, sync_lag_ps(mode));
    ScanGroupDecoder scans(mode, profile);
    DecoderRaster raster = new_decoder_raster(320, 240);
    raster.clock = LineClock{0.0, RATE};
    raster.state = DecoderState::complete();
    // Without a second capacity there is no rebuild staging. The raster is already Complete here,
    // so the state cannot be what fails.
    DecoderStagings plain(1000, std::nullopt);
    plain.start(0);
    EXPECT_EQ(rebuild.rebuild({raster, plain, scans}).error().kind, DecoderErrorKind::StagingDisabled);

    DecoderStagings stagings(1000, 100'000);
    // A steady 1,500 Hz with zero sync strength throughout: there are samples to read but no pulse
    // among them.
    const std::vector<float> porch(5000, 1500.0f);
    const std::vector<float> no_sync(porch.size(), 0.0f);
    ASSERT_TRUE(stagings.stage({porch, no_sync, 0}, 0, porch.size()));
    raster.state = DecoderState::receiving(3);
    EXPECT_EQ(rebuild.rebuild({raster, stagings, scans}).error().kind, DecoderErrorKind::RxNotComplete);

    // No pulses to fit: the raster and the scan trim stay.
    raster.state = DecoderState::complete();
    // The marked pixel and the trim of 7 are values that a fresh raster or a newly measured trim
    // would be unlikely to repeat, so a failure that did not restore them would show below.
    raster.picture.at(1, 1) = {1, 2, 3};
    scans.set_scan_trim_ps(7);
    EXPECT_FALSE(rebuild.rebuild({raster, stagings, scans}));
    EXPECT_EQ(raster.picture.at(1, 1), (sstv::Rgb{1, 2, 3}));
    EXPECT_EQ(raster.clock, (LineClock{0.0, RATE}));
    EXPECT_EQ(raster.state, DecoderState::complete());
    EXPECT_EQ(scans.scan_trim_ps(), 7U);
}

// One reception to straighten: `ppm` is the rate error it is made with, and also the value the fit
// has to report to within 2 ppm. An error of 300 ppm adds up to 30 ms over 100 seconds, which is
// why a small error slants a long picture visibly.
struct SlantCase {
    sstv::SstvMode mode;
    double ppm;
};

class RebuildAfterComplete : public ::testing::TestWithParam<SlantCase> {};

TEST_P(RebuildAfterComplete, StraightensASlantedPicture) {
    SlantedReception reception(GetParam().mode, GetParam().ppm);
    // Live refinement is off so that the slant is still there for the rebuild to remove.
    reception.receive({.refine_live = false});
    ASSERT_EQ(reception.decoder.state(), DecoderState::complete());
    EXPECT_GT(reception.worst_edge_offset(), 5U);  // decoded with the nominal clock

    // The tail must be staged before the rebuild: with a rate error the true last group can end
    // after the nominal one, and the plan then asks for samples past the picture's nominal end.
    ASSERT_TRUE(reception.driver.stage_tail(reception.decoder, RATE));
    // Read after the tail is staged, so the step of one expected below belongs to the rebuild
    // alone.
    const std::uint64_t revision = reception.decoder.revision();
    const auto report = reception.decoder.rebuild_after_complete();
    ASSERT_TRUE(report) << debug_string(report.error());
    EXPECT_NEAR(report->ppm, GetParam().ppm, 2.0);
    // Every group's pulse has to agree with the fit; one left out as an outlier would fail here.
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
        // GoogleTest needs a distinct name for each case, and Martin1 appears twice, so the sign
        // of the error goes into the name: 300 gives Fast and −300 gives Slow.
        return to_string(case_info.param.mode) + (case_info.param.ppm > 0 ? "Fast" : "Slow");
    });

TEST(RebuildAfterCompleteTail, AMissingTailLeavesThePictureAsItWas) {
    // 300 ppm slow at the receiver: the true picture ends after the nominal clock's last group.
    SlantedReception reception(sstv::SstvMode::Martin1, 300.0);
    reception.receive({.refine_live = false});
    ASSERT_EQ(reception.decoder.state(), DecoderState::complete());
    // A copy, not a reference: it has to hold the picture from before the failed call for the
    // comparison afterwards.
    const sstv::RgbPicture before = reception.decoder.picture();
    const std::uint64_t revision = reception.decoder.revision();
    const std::uint64_t staged_end = reception.decoder.stagings().rebuild()->end();

    const auto failed = reception.decoder.rebuild_after_complete();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, DecoderErrorKind::InsufficientStagedData);
    // The error's value is a sample position at or past the end of what is staged, so it cannot
    // point at samples already there.
    EXPECT_GE(failed.error().value, staged_end);
    EXPECT_EQ(reception.decoder.picture(), before);
    EXPECT_EQ(reception.decoder.revision(), revision);
    EXPECT_EQ(reception.decoder.state(), DecoderState::complete());
    // The failed call must not use up or drop staged samples, since the retry below reads the same
    // ones with the tail added.
    EXPECT_EQ(reception.decoder.stagings().rebuild()->end(), staged_end);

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
            // The tone keeps its duration and loses only its frequency and sync mark, so every
            // later tone still falls at its proper time.
            tone = {1500, tone.duration_ps, false};
            ++lost;
        }
    }
    testing::IdealFeed feed(tones, RATE, {.first_sample = PICTURE_START});
    testing::DecodeDriver driver(feed);
    // The last argument turns on the rebuild staging; with false the rebuild would answer
    // StagingDisabled, as the next test shows.
    RxDecoder decoder = *RxDecoder::create(mode, RATE, true, true);
    ASSERT_TRUE(driver.run(decoder, {.refine_live = false}));
    ASSERT_EQ(decoder.state(), DecoderState::complete());
    // The live picture and clock start are kept as the reference, because the rebuild replaces
    // both.
    const sstv::RgbPicture live = decoder.picture();
    const double live_start = decoder.clock()->start;

    ASSERT_TRUE(driver.stage_tail(decoder, RATE));
    const auto report = decoder.rebuild_after_complete();
    ASSERT_TRUE(report) << debug_string(report.error());
    // Numbering the groups from a later pulse would shift the start by at least a whole group, far
    // beyond this tolerance.
    EXPECT_NEAR(report->start, live_start, 2.0);
    // PSNR compares pixels at the same place, so rows that moved would lower it even if each were
    // decoded well.
    EXPECT_GE(test::psnr(live, decoder.picture()), 40.0);
}

TEST(RebuildAfterCompleteTail, NeedsSlantCorrectionAndACompletePicture) {
    const sstv::RgbPicture sent = testing::edge_picture(sstv::SstvMode::Robot36, 100);
    const std::vector<testing::FeedTone> tones = testing::picture_tones(sent, sstv::SstvMode::Robot36);
    testing::IdealFeed feed(tones, RATE);
    testing::DecodeDriver driver(feed);
    // Created without slant correction: the picture completes, yet there is nothing staged to
    // rebuild it from.
    RxDecoder plain = *RxDecoder::create(sstv::SstvMode::Robot36, RATE, true, false);
    ASSERT_TRUE(driver.run(plain));
    ASSERT_EQ(plain.state(), DecoderState::complete());
    EXPECT_EQ(plain.rebuild_after_complete().error().kind, DecoderErrorKind::StagingDisabled);

    // The first feed has already been run through, so the second decoder gets its own over the
    // same tones.
    testing::IdealFeed again(tones, RATE);
    testing::DecodeDriver partial(again);
    RxDecoder unfinished = *RxDecoder::create(sstv::SstvMode::Robot36, RATE, true, true);
    // Stopping at group 100 leaves the picture unfinished while the rebuild staging exists, so the
    // state is what gets refused.
    ASSERT_TRUE(partial.run(unfinished, {.stop_at_group = 100}));
    EXPECT_EQ(unfinished.rebuild_after_complete().error().kind, DecoderErrorKind::RxNotComplete);
}

}  // namespace
}  // namespace tessaron::rx
