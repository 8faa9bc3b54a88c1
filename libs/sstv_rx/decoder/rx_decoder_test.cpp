#include "sstv_rx/decoder/rx_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "base/invariant.hpp"
#include "sstv_rx/decoder/pixel/pixel_map.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint32_t RATE = 8000;

RxDecoder decoder_for(sstv::SstvMode mode, bool refine_slant = false, std::uint32_t rate = RATE) {
    return *RxDecoder::create(mode, rate, true, refine_slant);
}

// One group's frequencies at the nominal rate from sample 0 of the group: `scan_hz` over each
// scan (by channel and line), `separator_hz` over the chroma separator, 1,500 Hz elsewhere.
std::vector<float> group_samples(const RxDecoder& decoder,
                                 const std::map<std::pair<sstv::ScanChannel, int>, float>& scan_hz,
                                 float separator_hz = 1500.0f) {
    const sstv::RxRasterProfile& profile = decoder.profile();
    const double rate = decoder.sample_rate();
    std::vector<float> samples(static_cast<std::size_t>(std::ceil(samples_in(profile.line_period_ps, rate))),
                               1500.0f);
    const auto fill = [&](std::uint64_t start_ps, std::uint64_t end_ps, float hz) {
        for (auto k = static_cast<std::size_t>(std::ceil(samples_in(start_ps, rate)));
             k < samples.size() && static_cast<double>(k) < samples_in(end_ps, rate); ++k) {
            samples[k] = hz;
        }
    };
    for (const sstv::ScanSlot& slot : profile.filled_scans()) {
        const auto found = scan_hz.find({static_cast<sstv::ScanChannel>(slot.channel), slot.line_in_group});
        if (found != scan_hz.end()) {
            fill(slot.start, slot.start + slot.length, found->second);
        }
    }
    if (profile.separator) {
        fill(profile.separator->start, profile.separator->end, separator_hz);
    }
    return samples;
}

// Stages `frequency` after what is staged; the first samples staged lie at `base`.
void stage(RxDecoder& decoder, std::uint64_t base, const std::vector<float>& frequency) {
    const std::vector<float> sync(frequency.size(), 0.0f);
    ASSERT_TRUE(decoder.stage({frequency, sync, base}, 0, frequency.size()));
}

// Starts receiving under a clock at the nominal rate from `start`, at the first staged group.
void start_clock(RxDecoder& decoder, double start = 0.0) {
    ASSERT_TRUE(decoder.start_receiving(LineClock{start, static_cast<double>(decoder.sample_rate())}));
}

TEST(RxDecoderCreate, KnowsItsModeAndRefusesOthers) {
    const auto created = RxDecoder::create(sstv::SstvMode::Martin1, 48000, true, true);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->mode(), sstv::SstvMode::Martin1);
    EXPECT_EQ(created->sync_lag_ps(), 6'000'000'000U);
    EXPECT_EQ(created->group_count(), 256U);
    EXPECT_EQ(created->picture_samples(), 5'485'929U);  // 114.290176 s rounded up
    EXPECT_EQ(created->rebuild_capacity(), 5'485'929U + 25 * 48000);
    EXPECT_TRUE(created->started_by_vis());
    EXPECT_TRUE(created->track_sync());
    EXPECT_TRUE(created->stop_on_loss());
    EXPECT_TRUE(created->refine_slant());
    EXPECT_EQ(created->state(), DecoderState::waiting());
    EXPECT_EQ(created->revision(), 0U);
    EXPECT_EQ(created->picture(), sstv::RgbPicture::black(320, 256));
    EXPECT_FALSE(created->live_staging());
    EXPECT_FALSE(created->staged_end());
    EXPECT_FALSE(created->clock());
    EXPECT_EQ(created->raster().red_diff, std::vector<std::uint8_t>(320, 128));
    EXPECT_EQ(created->raster().chroma_hint, ChromaPlane::None);
    EXPECT_EQ(created->scan_edge_guard_ps(), SCAN_EDGE_GUARD_PS);

    EXPECT_FALSE(decoder_for(sstv::SstvMode::Pd290).rebuild_capacity());
    EXPECT_EQ(RxDecoder::create(sstv::SstvMode::Avt90, 48000, true, false).error(),
              DecoderError::unsupported_rx_mode(sstv::SstvMode::Avt90));
    EXPECT_EQ(RxDecoder::create(sstv::SstvMode::Martin1, 0, true, false).error().kind,
              DecoderErrorKind::InvalidSampleRate);
}

TEST(DecoderSteps, WithoutClockOrStagingTheThreadStops) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    EXPECT_THROW((void)decoder.decode_scan_group(), base::InvariantViolation);
    EXPECT_THROW((void)decoder.start_receiving({0.0, RATE}), base::InvariantViolation);
    EXPECT_THROW((void)decoder.track_group_sync(), base::InvariantViolation);
    EXPECT_THROW(decoder.observe_group_sync(), base::InvariantViolation);
    stage(decoder, 0, std::vector<float>(100, 1500.0f));
    EXPECT_THROW((void)decoder.decode_scan_group(), base::InvariantViolation);
}

TEST(DecodeScanGroup, GbrWritesOneRowAndTrimsTheStaging) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    const auto group = group_samples(decoder, {{{sstv::ScanChannel::G, 0}, 1900.0f},
                                               {{sstv::ScanChannel::B, 0}, 2300.0f},
                                               {{sstv::ScanChannel::R, 0}, 1500.0f}});
    stage(decoder, 0, group);
    stage(decoder, 0, group);
    start_clock(decoder);
    EXPECT_EQ(decoder.decode_scan_group(), 0U);
    EXPECT_EQ(decoder.picture().at(0, 0), (sstv::Rgb{0, 128, 255}));
    EXPECT_EQ(decoder.picture().at(319, 0), (sstv::Rgb{0, 128, 255}));
    EXPECT_EQ(decoder.raster().next_group, 1U);
    EXPECT_EQ(decoder.revision(), 1U);
    EXPECT_FALSE(decoder.raster().pending_row);
    EXPECT_EQ(decoder.live_staging()->base(), 0U);
    EXPECT_EQ(decoder.decode_scan_group(), 1U);
    EXPECT_EQ(decoder.live_staging()->base(), 3571U);  // ⌊446.446 ms × 8 kHz⌋
}

TEST(DecodeScanGroup, AFailingGroupIsNotCounted) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    std::vector<float> group = group_samples(decoder, {});
    group.resize(group.size() / 2);
    stage(decoder, 0, group);
    start_clock(decoder);
    const auto result = decoder.decode_scan_group();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DecoderErrorKind::SampleDiscarded);
    EXPECT_EQ(decoder.raster().next_group, 0U);
    EXPECT_EQ(decoder.revision(), 0U);
}

TEST(DecodeScanGroup, PairYccWritesTwoRowsAndKeepsTheSecondPending) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Pd50);
    const auto group = group_samples(decoder, {{{sstv::ScanChannel::Y, 0}, 1500.0f},
                                               {{sstv::ScanChannel::Ry, 0}, 1900.0f},
                                               {{sstv::ScanChannel::By, 0}, 1900.0f},
                                               {{sstv::ScanChannel::Y, 1}, 2300.0f}});
    stage(decoder, 0, group);
    stage(decoder, 0, group);
    start_clock(decoder);
    EXPECT_EQ(decoder.decode_scan_group(), 0U);
    EXPECT_EQ(decoder.picture().at(5, 0), (sstv::Rgb{0, 0, 0}));
    EXPECT_EQ(decoder.picture().at(5, 1), (sstv::Rgb{255, 255, 255}));
    EXPECT_EQ(decoder.raster().pending_row, 1U);
    EXPECT_EQ(decoder.revision(), 1U);
    EXPECT_EQ(decoder.decode_scan_group(), 2U);
    EXPECT_EQ(decoder.raster().pending_row, 3U);
}

TEST(DecodeScanGroup, LineYccConvertsEachRow) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Robot72);
    stage(decoder, 0,
          group_samples(decoder, {{{sstv::ScanChannel::Y, 0}, 1900.0f},
                                  {{sstv::ScanChannel::Ry, 0}, 2300.0f},
                                  {{sstv::ScanChannel::By, 0}, 1900.0f}}));
    start_clock(decoder);
    EXPECT_EQ(decoder.decode_scan_group(), 0U);
    EXPECT_EQ(decoder.picture().at(100, 0), ycbcr_to_rgb(128, 255, 128));
}

struct ChromaLine {
    std::uint64_t group;
    float separator_hz;
    ChromaPlane written;
};

// Decodes Robot 36 lines in turn, each with Y at 1,900 Hz and its colour difference at 2,300 Hz.
void decode_robot36_lines(const std::vector<ChromaLine>& lines) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Robot36);
    for (const ChromaLine& line : lines) {
        stage(decoder, line.group * 1200,
              group_samples(decoder,
                            {{{sstv::ScanChannel::Y, 0}, 1900.0f}, {{sstv::ScanChannel::Ry, 0}, 2300.0f}},
                            line.separator_hz));
        if (!decoder.clock()) {
            start_clock(decoder);  // at the first group staged
        }
        ASSERT_EQ(decoder.raster().next_group, line.group);
        const std::vector<std::uint8_t> red_before = decoder.raster().red_diff;
        const std::vector<std::uint8_t> blue_before = decoder.raster().blue_diff;
        ASSERT_TRUE(decoder.decode_scan_group());
        EXPECT_EQ(decoder.raster().chroma_hint, line.written) << "group " << line.group;
        const bool red = line.written == ChromaPlane::RedDiff;
        EXPECT_EQ(decoder.raster().red_diff, red ? std::vector<std::uint8_t>(320, 255) : red_before);
        EXPECT_EQ(decoder.raster().blue_diff, red ? blue_before : std::vector<std::uint8_t>(320, 255));
        EXPECT_EQ(decoder.picture().at(7, line.group),
                  ycbcr_to_rgb(128, decoder.raster().red_diff[7], decoder.raster().blue_diff[7]));
    }
}

TEST(DecodeScanGroup, AlternatingChromaFollowsTheSeparator) {
    // Clear separators decide by themselves; ambiguous ones take the plane opposite to the last.
    decode_robot36_lines({{0, 1699.9f, ChromaPlane::RedDiff},
                          {1, 2100.0f, ChromaPlane::BlueDiff},
                          {2, 2100.0f, ChromaPlane::BlueDiff},
                          {3, 1800.0f, ChromaPlane::RedDiff},
                          {4, 1800.0f, ChromaPlane::BlueDiff}});
    // With no line before, an ambiguous separator follows the group's parity.
    decode_robot36_lines({{0, 1800.0f, ChromaPlane::RedDiff}});
    decode_robot36_lines({{1, 1800.0f, ChromaPlane::BlueDiff}});
}

TEST(DecodeScanGroup, AlternatingChromaUsesGreyUntilTheOtherDifferenceArrives) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Robot36);
    stage(decoder, 0,
          group_samples(decoder,
                        {{{sstv::ScanChannel::Y, 0}, 1900.0f}, {{sstv::ScanChannel::Ry, 0}, 2300.0f}}));
    start_clock(decoder);
    ASSERT_TRUE(decoder.decode_scan_group());
    EXPECT_EQ(decoder.picture().at(0, 0), ycbcr_to_rgb(128, 255, 128));
}

TEST(DecodeLinesUntil, DecodesWithoutEventsOrPendingRows) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Pd50);
    for (int g = 0; g < 4; ++g) {
        stage(decoder, 0, group_samples(decoder, {}));
    }
    start_clock(decoder);
    ASSERT_TRUE(decoder.decode_lines_until(3));
    EXPECT_EQ(decoder.raster().next_group, 3U);
    EXPECT_FALSE(decoder.raster().pending_row);
    EXPECT_TRUE(decoder.raster().events.empty());
    EXPECT_EQ(decoder.rows_counted(), 0U);
}

TEST(PopDecoderEvent, RowsCountTowardsCompletion) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Pd50);
    EXPECT_FALSE(decoder.pop_decoder_event());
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
    EXPECT_EQ(decoder.rows_counted(), 254U);
    EXPECT_EQ(decoder.state(), DecoderState::receiving(254));
    ASSERT_TRUE(decoder.decode_next_group());
    EXPECT_EQ(decoder.state(), DecoderState::receiving(254));  // queued, not yet counted
    EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::row_decoded(254));
    EXPECT_EQ(decoder.state(), DecoderState::receiving(255));
    EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::row_decoded(255));
    EXPECT_EQ(decoder.state(), DecoderState::complete());
    EXPECT_EQ(decoder.rows_counted(), 256U);
    EXPECT_FALSE(decoder.pop_decoder_event());
}

TEST(PopDecoderEvent, OtherEventsCountNoRow) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Pd50);
    decoder.stop();
    EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::stopped());
    EXPECT_EQ(decoder.rows_counted(), 0U);
    EXPECT_EQ(decoder.state(), DecoderState::stopped(0));
}

}  // namespace
}  // namespace tessaron::rx
