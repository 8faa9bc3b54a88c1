/*
 * Drives RxDecoder through its public calls on synthetic tones and checks raster, revision, state
 * and event queue after each step. Samples are staged first, then a clock is started, then groups
 * are decoded, since the steps throw when taken out of that order. Decoding a group only queues
 * its rows; popping the events is what counts them and moves the state towards complete. The
 * helpers hide the plumbing, so each test states only its mode, its scan frequencies and the
 * results it expects.
 */
#include "sstv_rx/decoder/rx_decoder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "base/invariant.hpp"
#include "sstv_rx/decoder/testing/group_samples.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint32_t RATE = 8000;

// The result of create is dereferenced unchecked, so pass only a mode and rate that create
// accepts; refusals are tested on create itself.
RxDecoder decoder_for(sstv::SstvMode mode, bool refine_slant = false, std::uint32_t rate = RATE) {
    return *RxDecoder::create(mode, rate, true, refine_slant);
}

// One group's frequencies at the nominal rate (testing::group_samples).
std::vector<float> group_samples(const RxDecoder& decoder,
                                 const std::map<std::pair<sstv::ScanChannel, int>, float>& scan_hz) {
    return testing::group_samples(decoder.profile(), decoder.sample_rate(), scan_hz);
}

// Stages `frequency` after what is staged; the first samples staged lie at `base`.
void stage(RxDecoder& decoder, std::uint64_t base, const std::vector<float>& frequency) {
    // The sync track is flat zero and as long as the frequencies, as both are staged over the same
    // range.
    const std::vector<float> sync(frequency.size(), 0.0f);
    // A failed ASSERT leaves only this helper, so the calling test runs on after it.
    ASSERT_TRUE(decoder.stage({frequency, sync, base}, 0, frequency.size()));
}

// Starts receiving under a clock at the nominal rate from `start`, at the first staged group.
void start_clock(RxDecoder& decoder, double start = 0.0) {
    // Needs something staged already; without it start_receiving throws, as DecoderSteps checks.
    ASSERT_TRUE(decoder.start_receiving(LineClock{start, static_cast<double>(decoder.sample_rate())}));
}

TEST(RxDecoderCreate, KnowsItsModeAndRefusesOthers) {
    const auto created = RxDecoder::create(sstv::SstvMode::Martin1, 48000, true, true);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->mode(), sstv::SstvMode::Martin1);
    EXPECT_EQ(created->sync_lag_ps(), 6'000'000'000U);
    EXPECT_EQ(created->group_count(), 256U);
    EXPECT_EQ(created->picture_samples(), 5'485'929U);  // 114.290176 s rounded up
    // The capacity is the whole picture plus 25 s at 48 kHz: 5,485,929 + 1,200,000 = 6,685,929
    // samples.
    EXPECT_EQ(created->stagings().rebuild_capacity(), 5'485'929U + 25 * 48000);
    EXPECT_TRUE(created->started_by_vis());
    EXPECT_TRUE(created->track_sync());
    EXPECT_TRUE(created->stop_on_loss());
    EXPECT_TRUE(created->refine_slant());
    EXPECT_EQ(created->state(), DecoderState::waiting());
    EXPECT_EQ(created->revision(), 0U);
    EXPECT_EQ(created->picture(), sstv::RgbPicture::black(320, 256));
    EXPECT_FALSE(created->stagings().live());
    EXPECT_FALSE(created->stagings().staged_end());
    EXPECT_FALSE(created->clock());
    // 128 is the neutral colour difference, so a line decoded before its partner plane arrives
    // gets no tint from the plane still missing.
    EXPECT_EQ(created->raster().red_diff, std::vector<std::uint8_t>(320, 128));
    EXPECT_EQ(created->raster().chroma_hint, ChromaPlane::None);
    EXPECT_EQ(created->scan_edge_guard_ps(), SCAN_EDGE_GUARD_PS);

    EXPECT_FALSE(decoder_for(sstv::SstvMode::Pd290).stagings().rebuild_capacity());
    EXPECT_EQ(RxDecoder::create(sstv::SstvMode::Avt90, 48000, true, false).error(),
              DecoderError::unsupported_rx_mode(sstv::SstvMode::Avt90));
    // A zero rate comes back as an error value, unlike the misordered steps below, which throw.
    EXPECT_EQ(RxDecoder::create(sstv::SstvMode::Martin1, 0, true, false).error().kind,
              DecoderErrorKind::InvalidSampleRate);
}

TEST(DecoderSteps, WithoutClockOrStagingTheThreadStops) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    EXPECT_THROW((void)decoder.decode_scan_group(), base::InvariantViolation);
    EXPECT_THROW((void)decoder.start_receiving({0.0, RATE}), base::InvariantViolation);
    EXPECT_THROW((void)decoder.track_group_sync(), base::InvariantViolation);
    EXPECT_THROW(decoder.observe_group_sync(), base::InvariantViolation);
    // With samples staged but still no clock, decoding must go on throwing: both are needed.
    stage(decoder, 0, std::vector<float>(100, 1500.0f));
    EXPECT_THROW((void)decoder.decode_scan_group(), base::InvariantViolation);
}

// The live step around the group decoder: the revision, the pending row and the trimmed staging.
TEST(DecodeScanGroup, ALiveGroupRaisesTheRevisionAndTrimsTheStaging) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    const auto group = group_samples(decoder, {{{sstv::ScanChannel::G, 0}, 1900.0f},
                                               {{sstv::ScanChannel::B, 0}, 2300.0f},
                                               {{sstv::ScanChannel::R, 0}, 1500.0f}});
    // Two identical groups, so that the second decode below has a full group to read and the trim
    // can be seen moving.
    stage(decoder, 0, group);
    stage(decoder, 0, group);
    start_clock(decoder);
    EXPECT_EQ(decoder.decode_scan_group(), 0U);
    // 1,500 Hz is level 0, 2,300 Hz is 255 and 1,900 Hz, halfway, rounds to 128; the scans arrive
    // as G, B, R but the pixel is in R, G, B order.
    EXPECT_EQ(decoder.picture().at(0, 0), (sstv::Rgb{0, 128, 255}));
    EXPECT_EQ(decoder.raster().next_group, 1U);
    EXPECT_EQ(decoder.revision(), 1U);
    EXPECT_FALSE(decoder.raster().pending_row);
    // Trimming reaches only to the start of the group just decoded, so group 0 leaves the base at
    // 0 and group 1 moves it to its own start.
    EXPECT_EQ(decoder.stagings().live()->base(), 0U);
    EXPECT_EQ(decoder.decode_scan_group(), 1U);
    EXPECT_EQ(decoder.stagings().live()->base(), 3571U);  // ⌊446.446 ms × 8 kHz⌋
}

TEST(DecodeScanGroup, AFailingGroupIsNotCounted) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    std::vector<float> group = group_samples(decoder, {});
    // Half a group makes a scan run out of samples; the error must come before next_group or the
    // revision moves.
    group.resize(group.size() / 2);
    stage(decoder, 0, group);
    start_clock(decoder);
    const auto result = decoder.decode_scan_group();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DecoderErrorKind::SampleDiscarded);
    EXPECT_EQ(decoder.raster().next_group, 0U);
    EXPECT_EQ(decoder.revision(), 0U);
}

TEST(DecodeScanGroup, APairGroupKeepsItsSecondRowPending) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Pd50);
    const auto group = group_samples(decoder, {{{sstv::ScanChannel::Y, 0}, 1500.0f},
                                               {{sstv::ScanChannel::Ry, 0}, 1900.0f},
                                               {{sstv::ScanChannel::By, 0}, 1900.0f},
                                               {{sstv::ScanChannel::Y, 1}, 2300.0f}});
    stage(decoder, 0, group);
    stage(decoder, 0, group);
    start_clock(decoder);
    // The return value is the group's first row: 0 for group 0, then 2 for group 1, since each
    // group holds two rows.
    EXPECT_EQ(decoder.decode_scan_group(), 0U);
    // Row 1 has its own luminance at 255 and shares the neutral colour differences with row 0,
    // which gives white.
    EXPECT_EQ(decoder.picture().at(5, 1), (sstv::Rgb{255, 255, 255}));
    EXPECT_EQ(decoder.raster().pending_row, 1U);
    EXPECT_EQ(decoder.revision(), 1U);
    EXPECT_EQ(decoder.decode_scan_group(), 2U);
    EXPECT_EQ(decoder.raster().pending_row, 3U);
}

TEST(DecodeLinesUntil, DecodesWithoutEventsOrPendingRows) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Pd50);
    // One group more than the target of 3, so stopping there is due to the target and not to a
    // lack of samples.
    for (int g = 0; g < 4; ++g) {
        stage(decoder, 0, group_samples(decoder, {}));
    }
    start_clock(decoder);
    ASSERT_TRUE(decoder.decode_lines_until(3));
    EXPECT_EQ(decoder.raster().next_group, 3U);
    // Pd50 sets a pending row on each live group, so an empty one here shows that the loop clears
    // it.
    EXPECT_FALSE(decoder.raster().pending_row);
    EXPECT_TRUE(decoder.raster().events.empty());
    EXPECT_EQ(decoder.rows_counted(), 0U);
}

TEST(PopDecoderEvent, RowsCountTowardsCompletion) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Pd50);
    EXPECT_FALSE(decoder.pop_decoder_event());
    // Stages one group beyond the picture, 129 for the 128 groups of Pd50.
    for (std::uint64_t g = 0; g <= decoder.group_count(); ++g) {
        stage(decoder, 0, group_samples(decoder, {}));
    }
    start_clock(decoder);
    // Every group but the last, its two rows taken as they are queued.
    for (std::uint64_t g = 0; g + 1 < decoder.group_count(); ++g) {
        ASSERT_TRUE(decoder.decode_next_group());
        while (decoder.pop_decoder_event()) {
        }
    }
    // 127 groups of two rows each.
    EXPECT_EQ(decoder.rows_counted(), 254U);
    EXPECT_EQ(decoder.state(), DecoderState::receiving(254));
    ASSERT_TRUE(decoder.decode_next_group());
    EXPECT_EQ(decoder.state(), DecoderState::receiving(254));  // queued, not yet counted
    EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::row_decoded(254));
    EXPECT_EQ(decoder.state(), DecoderState::receiving(255));
    EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::row_decoded(255));
    // Popping the 256th row completes the picture; decoding the last group alone did not.
    EXPECT_EQ(decoder.state(), DecoderState::complete());
    EXPECT_EQ(decoder.rows_counted(), 256U);
    EXPECT_FALSE(decoder.pop_decoder_event());
}

TEST(PopDecoderEvent, OtherEventsCountNoRow) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Pd50);
    // Stopping queues an event as well, and popping that one must leave the row count at 0.
    decoder.stop();
    EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::stopped());
    EXPECT_EQ(decoder.rows_counted(), 0U);
    EXPECT_EQ(decoder.state(), DecoderState::stopped(0));
}

}  // namespace
}  // namespace tessaron::rx
