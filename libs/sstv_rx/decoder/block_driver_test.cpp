#include "sstv_rx/decoder/rx_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/invariant.hpp"
#include "sstv_rx/decoder/testing/decoder_access.hpp"
#include "sstv_rx/decoder/testing/ideal_feed.hpp"
#include "sstv_rx/decoder/testing/picture_tones.hpp"
#include "sstv_rx/decoder/testing/test_pictures.hpp"

namespace tessaron::rx {
namespace {

using Access = testing::DecoderAccess;

constexpr std::uint32_t RATE = 8000;

// Owned demodulated values with the view process_block takes.
struct Samples {
    std::vector<float> frequency;
    std::vector<float> sync;
    std::uint64_t first = 0;

    Samples(std::size_t count, std::uint64_t first_sample, float hz = 1900.0f, float strength = 0.0f)
        : frequency(count, hz), sync(count, strength), first(first_sample) {}

    DemodulatedBlock view() const { return {frequency, sync, first}; }
};

// ⌈5 × P × r ÷ 10^12⌉ for `mode` at RATE.
std::uint64_t five_groups(sstv::SstvMode mode) {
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
    for (std::uint64_t offered = 0; offered < total; offered += block_samples) {
        block.first = feed.position();
        feed.fill(block.frequency, block.sync);
        std::size_t taken = 0;
        while (taken < block_samples && (decoder.state().kind == DecoderStateKind::Waiting ||
                                         decoder.state().kind == DecoderStateKind::Receiving)) {
            const DemodulatedBlock view = block.view();
            const ProcessedBlock processed = decoder.process_block(
                {view.frequency.subspan(taken), view.sync.subspan(taken), view.first_sample + taken});
            EXPECT_TRUE(processed.status.has_value()) << debug_string(processed.status.error());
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
    const Samples first(100, 5000);
    ASSERT_TRUE(decoder.process_block(first.view()).status.has_value());
    ASSERT_EQ(Access::staged_end(decoder), 5100u);
    const std::size_t staged = Access::live_staging(decoder)->len();

    const Samples late(100, 5101);
    const ProcessedBlock gap = decoder.process_block(late.view());
    EXPECT_EQ(gap.consumed, 0u);
    EXPECT_EQ(gap.status.error(), DecoderError::demodulated_gap(5100, 5101));
    EXPECT_EQ(Access::live_staging(decoder)->len(), staged);
    EXPECT_EQ(Access::rebuild_staging(decoder)->len(), staged);

    Samples uneven(100, 5100);
    uneven.sync.pop_back();
    EXPECT_EQ(decoder.process_block(uneven.view()).status.error(),
              DecoderError{DecoderErrorKind::DemodulatedLengthMismatch});

    Samples bad(100, 5100);
    bad.sync[0] = 1.5f;
    const ProcessedBlock refused = decoder.process_block(bad.view());
    EXPECT_EQ(refused.status.error(), DecoderError::invalid_demodulated_sample(0));
    EXPECT_EQ(Access::staged_end(decoder), 5100u);
}

TEST(ProcessBlock, TheFirstBlockCreatesTheStagingsAtItsFirstSample) {
    for (const bool slant : {false, true}) {
        RxDecoder decoder = *RxDecoder::create(sstv::SstvMode::Pd120, RATE, false, slant);
        EXPECT_FALSE(Access::live_staging(decoder).has_value());
        const Samples block(10, 777);
        const ProcessedBlock processed = decoder.process_block(block.view());
        EXPECT_EQ(processed.consumed, 10u);
        EXPECT_EQ(Access::live_staging(decoder)->base(), 777u);
        EXPECT_EQ(Access::rebuild_staging(decoder).has_value(), slant);
        if (slant) {
            EXPECT_EQ(Access::rebuild_staging(decoder)->base(), 777u);
            EXPECT_EQ(Access::rebuild_staging(decoder)->len(), 10u);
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
    EXPECT_EQ(Access::live_staging(decoder)->base(), 0u);
    EXPECT_EQ(Access::live_staging(decoder)->len(), need - 1);

    // The sample that completes five groups starts the search; it fails and a third goes.
    const Samples more(1000, need - 1);
    const ProcessedBlock processed = decoder.process_block(more.view());
    EXPECT_TRUE(processed.status.has_value());
    EXPECT_EQ(processed.consumed, 1000u);
    const std::uint64_t third = need / 3;
    EXPECT_EQ(Access::live_staging(decoder)->base(), third);
    EXPECT_EQ(Access::rebuild_staging(decoder)->base(), third);
    EXPECT_EQ(Access::live_staging(decoder)->end(), need + 999);

    // The next attempt comes once the staging again holds five groups.
    const Samples up_to_next(third - 1000, need + 999);
    ASSERT_TRUE(decoder.process_block(up_to_next.view()).status.has_value());
    EXPECT_EQ(Access::live_staging(decoder)->base(), third);
    const Samples one(1, Access::live_staging(decoder)->end());
    ASSERT_TRUE(decoder.process_block(one.view()).status.has_value());
    EXPECT_EQ(Access::live_staging(decoder)->base(), 2 * third);
    EXPECT_EQ(decoder.state(), DecoderState::waiting());
}

TEST(ProcessBlock, AQueuedStopEndsTheCallBeforeAnySample) {
    RxDecoder decoder = *RxDecoder::create(sstv::SstvMode::Martin1, RATE, true, false);
    Access::raster(decoder).events.push_back(DecoderEvent::stopped());
    const Samples block(100, 0);
    const ProcessedBlock processed = decoder.process_block(block.view());
    EXPECT_EQ(processed.consumed, 0u);
    EXPECT_TRUE(processed.status.has_value());
    EXPECT_FALSE(Access::live_staging(decoder).has_value());

    Access::raster(decoder).state = DecoderState::stopped(3);
    EXPECT_EQ(decoder.process_block(block.view()).consumed, 0u);
}

TEST(StopDecoding, StopsWithTheRowsSoFarAndQueuesTheEvent) {
    RxDecoder decoder = *RxDecoder::create(sstv::SstvMode::Pd120, RATE, true, false);
    Access::raster(decoder).rows_counted = 42;
    decoder.stop();
    EXPECT_EQ(decoder.state(), DecoderState::stopped(42));
    EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::stopped());
    const Samples block(100, 0);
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
        EXPECT_GE(decoded.consumed + 2 * RATE / 100, total);
        EXPECT_TRUE(Access::sync_track(decoder).observations.size() >= decoder.group_count() - 1);
    }
}

TEST(ProcessBlock, APictureWithoutVisIsFoundFromItsSyncPulses) {
    const sstv::SstvMode mode = sstv::SstvMode::Martin1;
    const sstv::RgbPicture sent = testing::noise_picture(mode);
    testing::IdealFeed feed(testing::picture_tones(sent, mode), RATE);
    RxDecoder decoder = *RxDecoder::create(mode, RATE, false, false);
    decoder.set_scan_edge_guard_ps(0);  // the ideal feed steps exactly at the tone edges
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
    EXPECT_TRUE(Access::raster(decoder).events.empty());
    const Samples more(10, *Access::staged_end(decoder));
    EXPECT_EQ(decoder.process_block(more.view()).consumed, 0u);
}

TEST(ProcessBlock, LatePulsesShiftTheClock) {
    const sstv::SstvMode mode = sstv::SstvMode::Martin1;
    std::vector<testing::FeedTone> tones = testing::picture_tones(testing::noise_picture(mode), mode);
    // Half a millisecond more of the 20th sync pulse: everything after it comes 4 samples late.
    std::size_t pulses = 0;
    for (testing::FeedTone& tone : tones) {
        if (tone.sync && ++pulses == 20) {
            tone.duration_ps += 500'000'000;
        }
    }
    testing::IdealFeed feed(tones, RATE);
    RxDecoder decoder = *RxDecoder::create(mode, RATE, true, false);
    feed_blocks(decoder, feed,
                static_cast<std::uint64_t>(samples_in(sstv::picture_duration_ps(mode), RATE)) + 8192);
    EXPECT_EQ(decoder.state(), DecoderState::complete());
    EXPECT_EQ(Access::raster(decoder).clock->start, 4.0);
}

TEST(ResumeAtStagedGroup, SkipsAGroupWhoseFirstPixelIsGone) {
    RxDecoder decoder = *RxDecoder::create(sstv::SstvMode::Martin1, RATE, true, false);
    Access::live_staging(decoder).emplace(1000, 0);
    const sstv::ScanSlot first = decoder.profile().scans[0];
    // Group 0's first pixel starts 3 samples before the staging.
    const double start = 1000.0 - samples_in(first.start, RATE) - 3.0;
    ASSERT_TRUE(Access::resume_at_staged_group(decoder, {start, RATE}).has_value());
    EXPECT_EQ(Access::raster(decoder).next_group, 1u);
    EXPECT_EQ(Access::raster(decoder).rows_counted, 1u);
    ASSERT_TRUE(Access::resume_at_staged_group(decoder, {start + 3.0, RATE}).has_value());
    EXPECT_EQ(Access::raster(decoder).next_group, 0u);

    RxDecoder pd = *RxDecoder::create(sstv::SstvMode::Pd120, RATE, true, false);
    Access::live_staging(pd).emplace(1000, 0);
    ASSERT_TRUE(Access::resume_at_staged_group(pd, {500.0, RATE}).has_value());
    EXPECT_EQ(Access::raster(pd).next_group, 1u);
    EXPECT_EQ(Access::raster(pd).rows_counted, 2u);
    EXPECT_EQ(Access::resume_at_staged_group(pd, {-1e9, RATE}).error(),
              DecoderError{DecoderErrorKind::SamplePositionOverflow});
    Access::live_staging(pd).emplace(10'000'000, 0);
    EXPECT_EQ(Access::resume_at_staged_group(pd, {0.0, RATE}).error(),
              DecoderError{DecoderErrorKind::RasterNotAcquired});
}

TEST(InitialClock, StartsAtTheFirstStagedSampleAfterTheScottiePrefix) {
    RxDecoder martin = *RxDecoder::create(sstv::SstvMode::Martin1, RATE, true, false);
    Access::live_staging(martin).emplace(4000, 0);
    EXPECT_EQ(Access::initial_clock(martin), (LineClock{4000.0, RATE}));
    RxDecoder scottie = *RxDecoder::create(sstv::SstvMode::Scottie1, RATE, true, false);
    Access::live_staging(scottie).emplace(4000, 0);
    EXPECT_EQ(Access::initial_clock(scottie), (LineClock{4072.0, RATE}));  // 9 ms at 8 kHz
}

TEST(AppendRebuildBlock, OnlyAfterCompletionWithSlantCorrectionAndRoom) {
    RxDecoder decoder = *RxDecoder::create(sstv::SstvMode::Robot36, RATE, true, true);
    const Samples first(100, 0);
    ASSERT_TRUE(decoder.process_block(first.view()).status.has_value());
    const Samples tail(50, 100);
    EXPECT_EQ(decoder.append_rebuild_block(tail.view()).error(),
              DecoderError{DecoderErrorKind::RxNotComplete});

    Access::raster(decoder).state = DecoderState::complete();
    ASSERT_TRUE(decoder.append_rebuild_block(tail.view()).has_value());
    EXPECT_EQ(Access::rebuild_staging(decoder)->len(), 150u);
    EXPECT_EQ(Access::live_staging(decoder)->len(), 100u);
    EXPECT_EQ(Access::staged_end(decoder), 150u);
    EXPECT_EQ(decoder.append_rebuild_block(tail.view()).error(), DecoderError::demodulated_gap(150, 100));

    const std::size_t capacity = *decoder.rebuild_capacity();
    const Samples too_long(capacity - 150 + 1, 150);
    EXPECT_EQ(decoder.append_rebuild_block(too_long.view()).error(),
              DecoderError::staging_capacity_exceeded(capacity));
    EXPECT_EQ(Access::rebuild_staging(decoder)->len(), 150u);
    const Samples fits(capacity - 150, 150);
    EXPECT_TRUE(decoder.append_rebuild_block(fits.view()).has_value());

    RxDecoder plain = *RxDecoder::create(sstv::SstvMode::Robot36, RATE, true, false);
    ASSERT_TRUE(plain.process_block(first.view()).status.has_value());
    Access::raster(plain).state = DecoderState::complete();
    EXPECT_EQ(plain.append_rebuild_block(tail.view()).error(),
              DecoderError{DecoderErrorKind::StagingDisabled});
}

TEST(FeedDemodulatedBlock, RefusesToPassTheRebuildCapacity) {
    RxDecoder decoder = *RxDecoder::create(sstv::SstvMode::Robot36, RATE, true, true);
    const Samples first(1, 0);
    ASSERT_TRUE(decoder.process_block(first.view()).status.has_value());
    const std::size_t capacity = *decoder.rebuild_capacity();
    const Samples block(capacity, 1);
    EXPECT_EQ(Access::feed_demodulated_block(decoder, block.view(), 0, capacity).error(),
              DecoderError::staging_capacity_exceeded(capacity));
    EXPECT_EQ(Access::live_staging(decoder)->len(), 1u);
    EXPECT_EQ(Access::staged_end(decoder), 1u);
    ASSERT_TRUE(Access::feed_demodulated_block(decoder, block.view(), 1, capacity - 1).has_value());
    EXPECT_EQ(Access::staged_end(decoder), capacity + 1);

    RxDecoder unstaged = *RxDecoder::create(sstv::SstvMode::Robot36, RATE, true, true);
    Access::live_staging(unstaged).emplace(0, 0);
    EXPECT_THROW(static_cast<void>(Access::feed_demodulated_block(unstaged, block.view(), 0, 1)),
                 base::InvariantViolation);
}

}  // namespace
}  // namespace tessaron::rx
