/*
 * Runs RxDecoder on synthetic samples at 8 kHz: constant blocks for the staging rules, an ideal
 * tone feed for whole pictures, and staged pulses for the tracker. feed_blocks plays the caller,
 * offering the untaken remainder of a block again until the decoder takes nothing more or ends.
 * The cases cover refusals, waiting for and retrying the clock search, stopping, clock shifts,
 * completion and the rebuild tail. In create, the third argument says the picture starts from a
 * VIS header and the fourth turns slant correction on. One sample is 125 µs.
 */
#include "sstv_rx/decoder/rx_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/invariant.hpp"
#include "sstv_rx/decoder/testing/ideal_feed.hpp"
#include "sstv_rx/decoder/testing/picture_tones.hpp"
#include "sstv_rx/decoder/testing/pulse_staging.hpp"
#include "sstv_rx/decoder/testing/test_pictures.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint32_t RATE = 8000;

// Owned demodulated values with the view process_block takes.
struct Samples {
    std::vector<float> frequency;
    std::vector<float> sync;
    std::uint64_t first = 0;

    Samples(std::size_t count, std::uint64_t first_sample, float hz = 1900.0f, float strength = 0.0f)
        : frequency(count, hz), sync(count, strength), first(first_sample) {}

    // The view borrows the vectors, so a Samples object must outlive it; a temporary lasts to the
    // end of its full expression, long enough for one call.
    DemodulatedBlock view() const { return {frequency, sync, first}; }
};

// ⌈5 × P × r ÷ 10^12⌉ for `mode` at RATE.
std::uint64_t five_groups(sstv::SstvMode mode) {
    // The 1e-9 keeps rounding noise above a whole number from adding a sample. A 446.446 ms line
    // is 3,571.568 samples, five are 17,857.84, and the result is 17,858.
    return static_cast<std::uint64_t>(
        std::ceil(5.0 * samples_in(sstv::mode_spec(mode).line_period_ps, RATE) - 1e-9));
}

struct Decoded {
    std::uint64_t consumed = 0;
    std::vector<std::uint64_t> block_consumed;
};

// Feeds the ideal feed in blocks through process_block until `total` samples have been offered,
// each block as many times as the decoder takes samples from it (the receive session's way).
Decoded feed_blocks(RxDecoder& decoder, testing::IdealFeed& feed, std::uint64_t total,
                    std::size_t block_samples = 4096) {
    Decoded decoded;
    Samples block(block_samples, 0);
    // Whole blocks are offered, so the amount is rounded up: 42,000 in blocks of 4,096 means 11
    // blocks, 45,056 samples.
    for (std::uint64_t offered = 0; offered < total; offered += block_samples) {
        block.first = feed.position();
        feed.fill(block.frequency, block.sync);
        std::size_t taken = 0;
        while (taken < block_samples && (decoder.state().kind == DecoderStateKind::Waiting ||
                                         decoder.state().kind == DecoderStateKind::Receiving)) {
            const DemodulatedBlock view = block.view();
            const ProcessedBlock processed = decoder.process_block(
                {view.frequency.subspan(taken), view.sync.subspan(taken), view.first_sample + taken});
            // The streamed error is evaluated only when the check fails; error() must not be
            // called on a success.
            EXPECT_TRUE(processed.status.has_value()) << debug_string(processed.status.error());
            // Without the break on zero consumed, an offer the decoder does not take would be
            // repeated without end.
            if (!processed.status || processed.consumed == 0) {
                break;
            }
            taken += processed.consumed;
        }
        decoded.consumed += taken;
        decoded.block_consumed.push_back(taken);
    }
    return decoded;
}

TEST(ProcessBlock, AGapStagesNothingAndNamesTheSample) {
    RxDecoder decoder = *RxDecoder::create(sstv::SstvMode::Martin1, RATE, true, true);
    // Staged are 5,000 to 5,099, so 5,100 must come next and 5,101 leaves a gap of one sample.
    // Each refusal stages nothing, which is why the later blocks can start at 5,100 again.
    const Samples first(100, 5000);
    ASSERT_TRUE(decoder.process_block(first.view()).status.has_value());
    ASSERT_EQ(decoder.stagings().staged_end(), 5100u);
    const std::size_t staged = decoder.stagings().live()->len();

    const Samples late(100, 5101);
    const ProcessedBlock gap = decoder.process_block(late.view());
    EXPECT_EQ(gap.consumed, 0u);
    EXPECT_EQ(gap.status.error(), DecoderError::demodulated_gap(5100, 5101));
    EXPECT_EQ(decoder.stagings().live()->len(), staged);
    EXPECT_EQ(decoder.stagings().rebuild()->len(), staged);

    Samples uneven(100, 5100);
    uneven.sync.pop_back();
    EXPECT_EQ(decoder.process_block(uneven.view()).status.error(),
              DecoderError{DecoderErrorKind::DemodulatedLengthMismatch});

    Samples bad(100, 5100);
    // A sync value of 1.5 is refused by its index, 0 here, before any sample of the block is
    // staged.
    bad.sync[0] = 1.5f;
    const ProcessedBlock refused = decoder.process_block(bad.view());
    EXPECT_EQ(refused.status.error(), DecoderError::invalid_demodulated_sample(0));
    EXPECT_EQ(decoder.stagings().staged_end(), 5100u);
}

TEST(ProcessBlock, TheFirstBlockCreatesTheStagingsAtItsFirstSample) {
    // Ten samples are far below five groups, so without VIS the decoder stays Waiting and just
    // stages them. The rebuild staging exists only with slant correction and starts at the same
    // base.
    for (const bool slant : {false, true}) {
        RxDecoder decoder = *RxDecoder::create(sstv::SstvMode::Pd120, RATE, false, slant);
        EXPECT_FALSE(decoder.stagings().live().has_value());
        const Samples block(10, 777);
        const ProcessedBlock processed = decoder.process_block(block.view());
        EXPECT_EQ(processed.consumed, 10u);
        EXPECT_EQ(decoder.stagings().live()->base(), 777u);
        EXPECT_EQ(decoder.stagings().rebuild().has_value(), slant);
        if (slant) {
            EXPECT_EQ(decoder.stagings().rebuild()->base(), 777u);
            EXPECT_EQ(decoder.stagings().rebuild()->len(), 10u);
        }
        EXPECT_EQ(decoder.state(), DecoderState::waiting());
    }
}

TEST(ProcessBlock, WithoutVisItWaitsForFiveGroupsAndDropsAThirdAfterAFailure) {
    const sstv::SstvMode mode = sstv::SstvMode::Martin1;
    const std::uint64_t need = five_groups(mode);
    RxDecoder decoder = *RxDecoder::create(mode, RATE, false, true);
    // No sync anywhere: every acquisition fails.
    const Samples almost(need - 1, 0);
    EXPECT_EQ(decoder.process_block(almost.view()).consumed, need - 1);
    EXPECT_EQ(decoder.stagings().live()->base(), 0u);
    EXPECT_EQ(decoder.stagings().live()->len(), need - 1);

    // The sample that completes five groups starts the search; it fails and a third goes.
    const Samples more(1000, need - 1);
    const ProcessedBlock processed = decoder.process_block(more.view());
    EXPECT_TRUE(processed.status.has_value());
    EXPECT_EQ(processed.consumed, 1000u);
    const std::uint64_t third = need / 3;
    // Of the 1,000 samples the first triggered the failed search; the other 999 were staged after
    // the drop, so the end is need + 999. Both stagings lost the same third.
    EXPECT_EQ(decoder.stagings().live()->base(), third);
    EXPECT_EQ(decoder.stagings().rebuild()->base(), third);
    EXPECT_EQ(decoder.stagings().live()->end(), need + 999);

    // The next attempt comes once the staging again holds five groups.
    const Samples up_to_next(third - 1000, need + 999);
    ASSERT_TRUE(decoder.process_block(up_to_next.view()).status.has_value());
    EXPECT_EQ(decoder.stagings().live()->base(), third);
    const Samples one(1, decoder.stagings().live()->end());
    ASSERT_TRUE(decoder.process_block(one.view()).status.has_value());
    EXPECT_EQ(decoder.stagings().live()->base(), 2 * third);
    EXPECT_EQ(decoder.state(), DecoderState::waiting());
}

TEST(ProcessBlock, AStopBeforeAnySampleEndsTheCallAtOnce) {
    // Whether the Stopped event is still queued or already taken, the result is the same: no
    // error, nothing consumed and no staging created.
    for (const bool event_taken : {false, true}) {
        RxDecoder decoder = *RxDecoder::create(sstv::SstvMode::Martin1, RATE, true, false);
        decoder.stop();
        if (event_taken) {
            EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::stopped());
        }
        const Samples block(100, 0);
        const ProcessedBlock processed = decoder.process_block(block.view());
        EXPECT_EQ(processed.consumed, 0u);
        EXPECT_TRUE(processed.status.has_value());
        EXPECT_FALSE(decoder.stagings().live().has_value());
    }
}

TEST(StopDecoding, StopsWithTheRowsSoFarAndQueuesTheEvent) {
    const sstv::SstvMode mode = sstv::SstvMode::Pd120;
    testing::IdealFeed feed(testing::picture_tones(testing::noise_picture(mode), mode), RATE);
    RxDecoder decoder = *RxDecoder::create(mode, RATE, true, false);
    feed_blocks(decoder, feed, 42'000);
    const std::uint64_t rows = decoder.rows_counted();
    ASSERT_GT(rows, 0u);
    decoder.stop();
    EXPECT_EQ(decoder.state(), DecoderState::stopped(rows));
    EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::stopped());
    // The block joins the staged end, so a zero here comes from the stopped state and not from a
    // gap.
    const Samples block(100, *decoder.stagings().staged_end());
    EXPECT_EQ(decoder.process_block(block.view()).consumed, 0u);
}

TEST(ProcessBlock, AVisPictureDecodesGroupByGroupToCompletion) {
    for (const sstv::SstvMode mode :
         {sstv::SstvMode::Martin1, sstv::SstvMode::Pd50, sstv::SstvMode::Robot36, sstv::SstvMode::Scottie1}) {
        SCOPED_TRACE(to_string(mode));
        const sstv::RgbPicture sent = testing::noise_picture(mode);
        const std::vector<testing::FeedTone> tones = testing::picture_tones(sent, mode);
        testing::IdealFeed feed(tones, RATE, {.first_sample = 12345});
        RxDecoder decoder = *RxDecoder::create(mode, RATE, true, false);
        decoder.set_scan_edge_guard_ps(0);  // the ideal feed steps exactly at the tone edges
        // Each prefix entry is counted as 9 ms on top of the picture. The 8,192 samples more are
        // two blocks offered past the end, which the decoder must leave.
        const auto total = static_cast<std::uint64_t>(std::ceil(samples_in(
            sstv::picture_duration_ps(mode) + raster_prefix(mode).size() * 9'000'000'000ULL, RATE)));
        const Decoded decoded = feed_blocks(decoder, feed, total + 8192);
        EXPECT_EQ(decoder.state(), DecoderState::complete());
        EXPECT_EQ(decoder.rows_counted(), sstv::mode_spec(mode).lines);
        // Scottie's clock is moved by the tracker onto where the pulses are measured, a couple of
        // samples late at 8 kHz; Martin's stays where the picture began.
        if (mode == sstv::SstvMode::Martin1) {
            EXPECT_EQ(decoder.picture(), sent);
        }
        // Just in time: the picture's samples, and not one beyond the last pixel's window.
        EXPECT_LE(decoded.consumed, total + 2);
        // 2 × 8,000 / 100 is 160 samples or 20 ms: what follows the last pixel of the picture may
        // stay untaken, up to that much.
        EXPECT_GE(decoded.consumed + 2 * RATE / 100, total);
        EXPECT_TRUE(decoder.sync_tracker().state().observations.size() >= decoder.group_count() - 1);
    }
}

TEST(ProcessBlock, APictureWithoutVisIsFoundFromItsSyncPulses) {
    const sstv::SstvMode mode = sstv::SstvMode::Martin1;
    const sstv::RgbPicture sent = testing::noise_picture(mode);
    testing::IdealFeed feed(testing::picture_tones(sent, mode), RATE);
    RxDecoder decoder = *RxDecoder::create(mode, RATE, false, false);
    decoder.set_scan_edge_guard_ps(0);  // the ideal feed steps exactly at the tone edges
    // The clock is found only after five groups are staged; they stay in the staging, so decoding
    // can begin at group 0 and the whole picture matches.
    feed_blocks(decoder, feed,
                static_cast<std::uint64_t>(samples_in(sstv::picture_duration_ps(mode), RATE)) + 8192);
    EXPECT_EQ(decoder.state(), DecoderState::complete());
    // Group 0 of the acquired clock is the first pulse of the chain, which is the picture's first.
    EXPECT_EQ(decoder.picture(), sent);
}

TEST(ProcessBlock, SyncLossStopsThePicture) {
    const sstv::SstvMode mode = sstv::SstvMode::Martin1;
    std::vector<testing::FeedTone> tones = testing::picture_tones(testing::noise_picture(mode), mode);
    // From the 40th group on the pulses are gone.
    std::size_t pulses = 0;
    for (testing::FeedTone& tone : tones) {
        // Only sync tones are counted, so the 41st pulse, that of group 40, is the first to go.
        // Its duration is kept: the raster holds its timing and only the pulse is missing.
        if (tone.sync && ++pulses > 40) {
            tone = {1500, tone.duration_ps, false};
        }
    }
    testing::IdealFeed feed(tones, RATE);
    RxDecoder decoder = *RxDecoder::create(mode, RATE, true, false);
    feed_blocks(decoder, feed, static_cast<std::uint64_t>(samples_in(sstv::picture_duration_ps(mode), RATE)));
    ASSERT_EQ(decoder.state().kind, DecoderStateKind::Stopped);
    EXPECT_EQ(decoder.state().rows,
              47u);  // eight scored misses: groups 40 to 47 are tracked, 40 to 46 decoded
    // decode_group has already taken the Stopped event.
    EXPECT_TRUE(decoder.raster().events.empty());
    const Samples more(10, *decoder.stagings().staged_end());
    EXPECT_EQ(decoder.process_block(more.view()).consumed, 0u);
}

TEST(ProcessBlock, LatePulsesShiftTheClock) {
    const sstv::SstvMode mode = sstv::SstvMode::Martin1;
    std::vector<testing::FeedTone> tones = testing::picture_tones(testing::noise_picture(mode), mode);
    // Half a millisecond more of the 20th sync pulse: everything after it comes 4 samples late.
    std::size_t pulses = 0;
    for (testing::FeedTone& tone : tones) {
        // 0.5 ms at 125 µs a sample is 4 samples. The single longer tone delays every tone after
        // it, so the clock needs a lasting shift.
        if (tone.sync && ++pulses == 20) {
            tone.duration_ps += 500'000'000;
        }
    }
    testing::IdealFeed feed(tones, RATE);
    RxDecoder decoder = *RxDecoder::create(mode, RATE, true, false);
    feed_blocks(decoder, feed,
                static_cast<std::uint64_t>(samples_in(sstv::picture_duration_ps(mode), RATE)) + 8192);
    EXPECT_EQ(decoder.state(), DecoderState::complete());
    // Shifted by the 4 samples, then held on the mean of the pulses, which each lie within a sample.
    EXPECT_NEAR(decoder.clock()->start, 4.0, 0.5);
}

TEST(StartReceiving, SkipsTheGroupsWhoseFirstPixelIsGoneAndCountsTheirRows) {
    RxDecoder martin = *RxDecoder::create(sstv::SstvMode::Martin1, RATE, true, false);
    const Samples staged(10, 1000);
    ASSERT_TRUE(martin.stage(staged.view(), 0, 10));
    // Puts pixel 0 of group 0 at 997, three samples before the staging's first, 1,000. Group 0 is
    // skipped; group 1 need not be staged yet to become the next one.
    const double start = 1000.0 - samples_in(martin.profile().scans[0].start, RATE) - 3.0;
    ASSERT_TRUE(martin.start_receiving({start, RATE}));
    EXPECT_EQ(martin.raster().next_group, 1u);
    EXPECT_EQ(martin.rows_counted(), 1u);
    EXPECT_EQ(martin.state(), DecoderState::receiving(1));
    EXPECT_EQ(martin.clock(), (LineClock{start, RATE}));

    RxDecoder pd = *RxDecoder::create(sstv::SstvMode::Pd120, RATE, true, false);
    ASSERT_TRUE(pd.stage(staged.view(), 0, 10));
    ASSERT_TRUE(pd.start_receiving({500.0, RATE}));
    EXPECT_EQ(pd.raster().next_group, 1u);
    EXPECT_EQ(pd.rows_counted(), 2u);  // two lines a group
    EXPECT_EQ(pd.start_receiving({-1e9, RATE}).error(),
              DecoderError{DecoderErrorKind::SamplePositionOverflow});
}

// The tracker's verdicts, carried out: three late pulses move the clock, lost ones stop the picture.
// The pulses lie 12 samples (1.5 ms) late, beyond the reach of the first pulse alone; their steps
// straight into 1,900 Hz place them 11 whole samples late.
TEST(TrackGroupSync, AShiftMovesTheClockAndALossStopsThePicture) {
    const sstv::SstvMode mode = sstv::SstvMode::Martin1;
    RxDecoder decoder = *RxDecoder::create(mode, RATE, true, false);
    const sstv::RxRasterProfile& profile = decoder.profile();
    const auto length = static_cast<std::size_t>(std::llround(samples_in(profile.sync_length, RATE)));
    const auto lag = static_cast<std::size_t>(std::llround(samples_in(decoder.sync_lag_ps(), RATE)));
    const auto centre = static_cast<std::size_t>(std::floor(samples_in(profile.sync_centre, RATE)));
    testing::PulseStaging pulses(4000);
    pulses.pulse(centre + 12, length, lag);
    // Staging directly and calling the tracker by hand leaves out decoding, so next_group stays 0
    // and each call measures the pulse of the same group.
    ASSERT_TRUE(decoder.stage({pulses.frequency, pulses.sync, 0}, 0, pulses.frequency.size()));
    ASSERT_TRUE(decoder.start_receiving({0.0, RATE}));
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(decoder.track_group_sync());
    }
    // Exact equality holds because a shift is a whole number of samples added to a start of 0; the
    // event repeats group 0, shift 11 and new start 11.
    EXPECT_EQ(decoder.clock()->start, 11.0);
    ASSERT_EQ(decoder.raster().events.size(), 1u);
    EXPECT_EQ(decoder.raster().events.front(), DecoderEvent::clock_shifted(0, 11, 11));
    EXPECT_EQ(decoder.last_clock_shift_group(), 0u);

    // Under a clock far off every pulse is missed: eight scored misses after the first eight.
    ASSERT_TRUE(decoder.start_receiving({1000.0, RATE}));
    // k goes on from the three calls before, as the tracker keeps its count across
    // start_receiving. Calls 0 to 7 are not scored, 8 to 15 are the eight misses, so the stop
    // comes at k = 15.
    for (int k = 3; k < 16; ++k) {
        ASSERT_TRUE(decoder.track_group_sync());
        EXPECT_EQ(decoder.state().kind, k < 15 ? DecoderStateKind::Receiving : DecoderStateKind::Stopped)
            << k;
    }
    // No group was skipped or decoded, hence 0 rows. The shift event still heads the queue, so the
    // stop is looked for at the back.
    EXPECT_EQ(decoder.state(), DecoderState::stopped(0));
    EXPECT_EQ(decoder.raster().events.back(), DecoderEvent::stopped());
}

// A Robot 36 picture decoded to completion from its VIS-announced start.
RxDecoder completed(bool slant) {
    const sstv::SstvMode mode = sstv::SstvMode::Robot36;
    testing::IdealFeed feed(testing::picture_tones(testing::noise_picture(mode), mode), RATE);
    RxDecoder decoder = *RxDecoder::create(mode, RATE, true, slant);
    feed_blocks(decoder, feed,
                static_cast<std::uint64_t>(samples_in(sstv::picture_duration_ps(mode), RATE)) + 8192);
    // A fatal assertion could not be used in a function that returns a value; the returned decoder
    // is Complete only if this holds.
    EXPECT_EQ(decoder.state(), DecoderState::complete());
    return decoder;
}

TEST(AppendRebuildBlock, OnlyAfterCompletionWithSlantCorrection) {
    RxDecoder unfinished = *RxDecoder::create(sstv::SstvMode::Robot36, RATE, true, true);
    const Samples first(100, 0);
    ASSERT_TRUE(unfinished.process_block(first.view()).status.has_value());
    // The block continues at 100 without a gap, so only the unfinished state can refuse it.
    EXPECT_EQ(unfinished.append_rebuild_block(Samples(50, 100).view()).error(),
              DecoderError{DecoderErrorKind::RxNotComplete});

    RxDecoder decoder = completed(true);
    const std::uint64_t end = *decoder.stagings().staged_end();
    const std::size_t rebuild = decoder.stagings().rebuild()->len();
    const std::size_t live = decoder.stagings().live()->len();
    const Samples tail(50, end);
    ASSERT_TRUE(decoder.append_rebuild_block(tail.view()).has_value());
    EXPECT_EQ(decoder.stagings().rebuild()->len(), rebuild + 50);
    EXPECT_EQ(decoder.stagings().live()->len(), live);
    EXPECT_EQ(decoder.stagings().staged_end(), end + 50);
    // Sending the same tail twice starts 50 samples before the expected position, which also
    // counts as a gap.
    EXPECT_EQ(decoder.append_rebuild_block(tail.view()).error(),
              DecoderError::demodulated_gap(end + 50, end));

    RxDecoder plain = completed(false);
    // The block is contiguous and the picture complete; what refuses it is the decoder made
    // without slant correction.
    EXPECT_EQ(plain.append_rebuild_block(Samples(50, *plain.stagings().staged_end()).view()).error(),
              DecoderError{DecoderErrorKind::StagingDisabled});
}

}  // namespace
}  // namespace tessaron::rx
