#include "sstv_rx/decoder/rx_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "base/invariant.hpp"
#include "sstv_rx/decoder/pixel_map.hpp"
#include "sstv_rx/decoder/testing/decoder_access.hpp"

namespace tessaron::rx {
namespace {

using Access = testing::DecoderAccess;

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

void stage(RxDecoder& decoder, std::uint64_t base, const std::vector<float>& frequency) {
    if (!Access::live_staging(decoder)) {
        Access::live_staging(decoder).emplace(base, 0);
    }
    const std::vector<float> sync(frequency.size(), 0.0f);
    Access::live_staging(decoder)->append(frequency, sync, frequency.size());
}

void start_clock(RxDecoder& decoder, double start = 0.0) {
    Access::raster(decoder).clock = LineClock{start, static_cast<double>(decoder.sample_rate())};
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
    EXPECT_FALSE(Access::live_staging(*created));
    EXPECT_FALSE(Access::raster(*created).clock);
    EXPECT_EQ(Access::raster(*created).red_diff, std::vector<std::uint8_t>(320, 128));
    EXPECT_EQ(Access::raster(*created).chroma_hint, ChromaPlane::None);

    EXPECT_FALSE(decoder_for(sstv::SstvMode::Pd290).rebuild_capacity());
    EXPECT_EQ(RxDecoder::create(sstv::SstvMode::Avt90, 48000, true, false).error(),
              DecoderError::unsupported_rx_mode(sstv::SstvMode::Avt90));
    EXPECT_EQ(RxDecoder::create(sstv::SstvMode::Martin1, 0, true, false).error().kind,
              DecoderErrorKind::InvalidSampleRate);
}

TEST(PixelWindow, MiddleOfThePixelOrTheNearestSingleSample) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    start_clock(decoder, 100.0);
    // Pixel 10 of a 320 ms scan at 0 in group 0: 10 … 11 ms, samples 180 … 188 at 8 kHz.
    EXPECT_EQ(decoder.pixel_window(0, 0, 320'000'000'000, 10), (SampleWindow{182, 187}));
    // A 1 ms pixel at 1 kHz is one sample long; the trimmed window is empty, so the sample nearest
    // the middle (a tie: the lower) is read.
    Access::raster(decoder).clock = LineClock{10.0, 1000.0};
    EXPECT_EQ(decoder.pixel_window(0, 0, 320'000'000'000, 0), (SampleWindow{10, 11}));
    Access::raster(decoder).clock = LineClock{10.1, 1000.0};  // middle 10.6
    EXPECT_EQ(decoder.pixel_window(0, 0, 320'000'000'000, 0), (SampleWindow{11, 12}));
}

TEST(PixelWindow, ClockArithmeticErrors) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    start_clock(decoder);
    EXPECT_EQ(decoder.pixel_window(UINT64_MAX / 1000, 0, 1000, 0).error().kind,
              DecoderErrorKind::TimeOverflow);
    Access::raster(decoder).clock = LineClock{-1000.0, 8000.0};
    EXPECT_EQ(decoder.pixel_window(0, 0, 1000, 0).error().kind, DecoderErrorKind::SamplePositionOverflow);
    Access::raster(decoder).clock = LineClock{0.0, 1e300};
    EXPECT_EQ(decoder.pixel_window(1, 0, 1000, 0).error().kind, DecoderErrorKind::SamplePositionOverflow);
    Access::raster(decoder).clock = LineClock{-0.0, 8000.0};
    EXPECT_TRUE(decoder.pixel_window(0, 0, 320'000'000'000, 0));
}

TEST(PixelValue, UnstagedWindowsNameTheirFirstSampleOrTheStagedEnd) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    start_clock(decoder);
    stage(decoder, 200, std::vector<float>(100, 1900.0f));  // samples 200 … 299
    const std::uint64_t scan = 320'000'000'000;             // 1 ms pixels: 8 samples, windows of 5
    EXPECT_EQ(decoder.pixel_value(0, 0, scan, 30), 128);    // 242 … 246
    EXPECT_EQ(decoder.pixel_value(0, 0, scan, 24).error(),
              DecoderError::sample_discarded(194));       // 194 … 198
    EXPECT_EQ(decoder.pixel_value(0, 0, scan, 25), 128);  // 202 … 206
    EXPECT_EQ(decoder.pixel_value(0, 0, scan, 37).error(),
              DecoderError::sample_discarded(300));  // 298 … 302
    EXPECT_EQ(decoder.pixel_value(0, 0, scan, 40).error(), DecoderError::sample_discarded(322));  // beyond
}

TEST(PixelValue, PixelsAtAScansEndsAreReadClearOfTheDemodulatorsGlide) {
    // A 320 ms scan of 1 ms pixels (8 samples at 8 kHz) from sample 0 to 2,560 at 1,900 Hz, whose
    // first four and last three samples still glide from and into the neighbouring tones.
    const auto read_ends = [](std::uint64_t guard_ps) {
        RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
        decoder.set_scan_edge_guard_ps(guard_ps);
        start_clock(decoder);
        std::vector<float> samples(2600, 1900.0f);
        std::fill(samples.begin(), samples.begin() + 4, 1500.0f);
        std::fill(samples.begin() + 2557, samples.begin() + 2560, 1200.0f);
        stage(decoder, 0, samples);
        const std::uint64_t scan = 320'000'000'000;
        return std::pair{*decoder.pixel_value(0, 0, scan, 0), *decoder.pixel_value(0, 0, scan, 319)};
    };
    // 0.45 ms is 3.6 samples: the windows slide to 4 … 8 and 2,552 … 2,556.
    EXPECT_EQ(read_ends(SCAN_EDGE_GUARD_PS), (std::pair<std::uint8_t, std::uint8_t>{128, 128}));
    // Without the guard they are 2 … 6 and 2,554 … 2,558, two of their five samples in the glide.
    EXPECT_EQ(read_ends(0), (std::pair<std::uint8_t, std::uint8_t>{77, 38}));
}

TEST(PixelValue, WithoutClockOrStagingTheThreadStops) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    EXPECT_THROW((void)decoder.decode_scan_group(), base::InvariantViolation);
    start_clock(decoder);
    EXPECT_THROW((void)decoder.decode_scan_group(), base::InvariantViolation);
}

TEST(DecodeScanGroup, GbrWritesOneRowAndTrimsTheStaging) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    start_clock(decoder);
    const auto group = group_samples(decoder, {{{sstv::ScanChannel::G, 0}, 1900.0f},
                                               {{sstv::ScanChannel::B, 0}, 2300.0f},
                                               {{sstv::ScanChannel::R, 0}, 1500.0f}});
    stage(decoder, 0, group);
    stage(decoder, 0, group);
    EXPECT_EQ(decoder.decode_scan_group(), 0U);
    EXPECT_EQ(decoder.picture().at(0, 0), (sstv::Rgb{0, 128, 255}));
    EXPECT_EQ(decoder.picture().at(319, 0), (sstv::Rgb{0, 128, 255}));
    EXPECT_EQ(Access::raster(decoder).next_group, 1U);
    EXPECT_EQ(decoder.revision(), 1U);
    EXPECT_FALSE(Access::raster(decoder).pending_row);
    EXPECT_EQ(Access::live_staging(decoder)->base(), 0U);
    EXPECT_EQ(decoder.decode_scan_group(), 1U);
    EXPECT_EQ(Access::live_staging(decoder)->base(), 3571U);  // ⌊446.446 ms × 8 kHz⌋
}

TEST(DecodeScanGroup, AFailingGroupIsNotCounted) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Martin1);
    start_clock(decoder);
    std::vector<float> group = group_samples(decoder, {});
    group.resize(group.size() / 2);
    stage(decoder, 0, group);
    const auto result = decoder.decode_scan_group();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DecoderErrorKind::SampleDiscarded);
    EXPECT_EQ(Access::raster(decoder).next_group, 0U);
    EXPECT_EQ(decoder.revision(), 0U);
}

TEST(DecodeScanGroup, PairYccWritesTwoRowsAndKeepsTheSecondPending) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Pd50);
    start_clock(decoder);
    const auto group = group_samples(decoder, {{{sstv::ScanChannel::Y, 0}, 1500.0f},
                                               {{sstv::ScanChannel::Ry, 0}, 1900.0f},
                                               {{sstv::ScanChannel::By, 0}, 1900.0f},
                                               {{sstv::ScanChannel::Y, 1}, 2300.0f}});
    stage(decoder, 0, group);
    stage(decoder, 0, group);
    EXPECT_EQ(decoder.decode_scan_group(), 0U);
    EXPECT_EQ(decoder.picture().at(5, 0), (sstv::Rgb{0, 0, 0}));
    EXPECT_EQ(decoder.picture().at(5, 1), (sstv::Rgb{255, 255, 255}));
    EXPECT_EQ(Access::raster(decoder).pending_row, 1U);
    EXPECT_EQ(decoder.revision(), 1U);
    Access::raster(decoder).pending_row.reset();
    EXPECT_EQ(decoder.decode_scan_group(), 2U);
    EXPECT_EQ(Access::raster(decoder).pending_row, 3U);
}

TEST(DecodeScanGroup, LineYccConvertsEachRow) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Robot72);
    start_clock(decoder);
    stage(decoder, 0,
          group_samples(decoder, {{{sstv::ScanChannel::Y, 0}, 1900.0f},
                                  {{sstv::ScanChannel::Ry, 0}, 2300.0f},
                                  {{sstv::ScanChannel::By, 0}, 1900.0f}}));
    EXPECT_EQ(decoder.decode_scan_group(), 0U);
    EXPECT_EQ(decoder.picture().at(100, 0), ycbcr_to_rgb(128, 255, 128));
}

struct ChromaLine {
    std::uint64_t group;
    float separator_hz;
    ChromaPlane written;
};

// Decodes Robot 36 lines in turn, each with Y at 1,900 Hz and its colour difference at 2,300 Hz.
void decode_robot36_lines(std::uint64_t first_group, const std::vector<ChromaLine>& lines) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Robot36);
    start_clock(decoder);
    Access::raster(decoder).next_group = first_group;
    for (const ChromaLine& line : lines) {
        ASSERT_EQ(Access::raster(decoder).next_group, line.group);
        stage(decoder, line.group * 1200,
              group_samples(decoder,
                            {{{sstv::ScanChannel::Y, 0}, 1900.0f}, {{sstv::ScanChannel::Ry, 0}, 2300.0f}},
                            line.separator_hz));
        const std::vector<std::uint8_t> red_before = Access::raster(decoder).red_diff;
        const std::vector<std::uint8_t> blue_before = Access::raster(decoder).blue_diff;
        ASSERT_TRUE(decoder.decode_scan_group());
        EXPECT_EQ(Access::raster(decoder).chroma_hint, line.written) << "group " << line.group;
        const bool red = line.written == ChromaPlane::RedDiff;
        EXPECT_EQ(Access::raster(decoder).red_diff, red ? std::vector<std::uint8_t>(320, 255) : red_before);
        EXPECT_EQ(Access::raster(decoder).blue_diff, red ? blue_before : std::vector<std::uint8_t>(320, 255));
        EXPECT_EQ(decoder.picture().at(7, line.group), ycbcr_to_rgb(128, Access::raster(decoder).red_diff[7],
                                                                    Access::raster(decoder).blue_diff[7]));
    }
}

TEST(DecodeScanGroup, AlternatingChromaFollowsTheSeparator) {
    // Clear separators decide by themselves; ambiguous ones take the plane opposite to the last.
    decode_robot36_lines(0, {{0, 1699.9f, ChromaPlane::RedDiff},
                             {1, 2100.0f, ChromaPlane::BlueDiff},
                             {2, 2100.0f, ChromaPlane::BlueDiff},
                             {3, 1800.0f, ChromaPlane::RedDiff},
                             {4, 1800.0f, ChromaPlane::BlueDiff}});
    // With no line before, an ambiguous separator follows the group's parity.
    decode_robot36_lines(0, {{0, 1800.0f, ChromaPlane::RedDiff}});
    decode_robot36_lines(1, {{1, 1800.0f, ChromaPlane::BlueDiff}});
}

TEST(DecodeScanGroup, AlternatingChromaUsesGreyUntilTheOtherDifferenceArrives) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Robot36);
    start_clock(decoder);
    stage(decoder, 0,
          group_samples(decoder,
                        {{{sstv::ScanChannel::Y, 0}, 1900.0f}, {{sstv::ScanChannel::Ry, 0}, 2300.0f}}));
    ASSERT_TRUE(decoder.decode_scan_group());
    EXPECT_EQ(decoder.picture().at(0, 0), ycbcr_to_rgb(128, 255, 128));
}

TEST(DecodeLinesUntil, DecodesWithoutEventsOrPendingRows) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Pd50);
    start_clock(decoder);
    for (int g = 0; g < 4; ++g) {
        stage(decoder, 0, group_samples(decoder, {}));
    }
    ASSERT_TRUE(decoder.decode_lines_until(3));
    EXPECT_EQ(Access::raster(decoder).next_group, 3U);
    EXPECT_FALSE(Access::raster(decoder).pending_row);
    EXPECT_TRUE(Access::raster(decoder).events.empty());
    EXPECT_EQ(decoder.rows_counted(), 0U);
}

TEST(PopDecoderEvent, RowsCountTowardsCompletion) {
    RxDecoder decoder = decoder_for(sstv::SstvMode::Pd50);
    EXPECT_FALSE(decoder.pop_decoder_event());
    Access::raster(decoder).rows_counted = 254;
    Access::raster(decoder).events = {DecoderEvent::row_decoded(254),
                                      DecoderEvent::clock_shifted(127, -3, 900),
                                      DecoderEvent::row_decoded(255)};
    EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::row_decoded(254));
    EXPECT_EQ(decoder.state(), DecoderState::receiving(255));
    EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::clock_shifted(127, -3, 900));
    EXPECT_EQ(decoder.state(), DecoderState::receiving(255));
    EXPECT_EQ(decoder.pop_decoder_event(), DecoderEvent::row_decoded(255));
    EXPECT_EQ(decoder.state(), DecoderState::complete());
    EXPECT_EQ(decoder.rows_counted(), 256U);
}

}  // namespace
}  // namespace tessaron::rx
