#include "sstv_rx/decoder/scan_group_decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "sstv_rx/decoder/pixel/pixel_map.hpp"
#include "sstv_rx/decoder/testing/group_samples.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint32_t RATE = 8000;

using ScanTones = std::map<std::pair<sstv::ScanChannel, int>, float>;

// A group decoder of `mode` with its raster under a clock at the nominal rate from sample 0, and
// a staging that starts at `base`.
struct GroupDecoding {
    sstv::SstvMode mode;
    sstv::RxRasterProfile profile;
    ScanGroupDecoder scans;
    DecoderRaster raster;
    SampleStaging staging;

    explicit GroupDecoding(sstv::SstvMode decoded_mode, std::uint64_t base = 0)
        : mode(decoded_mode),
          profile(*sstv::rx_raster_profile(mode)),
          scans(mode, profile),
          raster(new_decoder_raster(sstv::mode_spec(mode).width, sstv::mode_spec(mode).height)),
          staging(base, 0) {
        raster.clock = LineClock{0.0, RATE};
    }

    // Stages one group's frequencies after what is staged.
    void stage(const ScanTones& scan_hz, float separator_hz = 1500.0f) {
        const std::vector<float> frequency = testing::group_samples(profile, RATE, scan_hz, separator_hz);
        const std::vector<float> sync(frequency.size(), 0.0f);
        staging.append(frequency, sync, frequency.size());
    }

    std::expected<void, DecoderError> decode(bool redecoding = false) {
        return scans.decode(raster, {staging, *raster.clock, redecoding});
    }
};

TEST(ScanGroupDecoder, GbrWritesOneRowInRgbOrder) {
    GroupDecoding decoding(sstv::SstvMode::Martin1);
    decoding.stage({{{sstv::ScanChannel::G, 0}, 1900.0f},
                    {{sstv::ScanChannel::B, 0}, 2300.0f},
                    {{sstv::ScanChannel::R, 0}, 1500.0f}});
    ASSERT_TRUE(decoding.decode());
    EXPECT_EQ(decoding.raster.picture.at(0, 0), (sstv::Rgb{0, 128, 255}));
    EXPECT_EQ(decoding.raster.picture.at(319, 0), (sstv::Rgb{0, 128, 255}));
    EXPECT_EQ(decoding.raster.picture.at(0, 1), (sstv::Rgb{0, 0, 0}));
    EXPECT_EQ(decoding.raster.next_group, 1U);
    EXPECT_FALSE(decoding.raster.pending_row);  // the live decoder's to keep
    EXPECT_EQ(decoding.staging.base(), 0U);     // and to trim
}

// A group half staged: the missing half was dropped while decoding live, is still to come in a
// re-decode. Either way the group is not counted.
TEST(ScanGroupDecoder, AnUnreadableGroupLeavesNextGroup) {
    for (const auto& [redecoding, kind] : {std::pair{false, DecoderErrorKind::SampleDiscarded},
                                           std::pair{true, DecoderErrorKind::InsufficientStagedData}}) {
        GroupDecoding decoding(sstv::SstvMode::Martin1);
        std::vector<float> frequency = testing::group_samples(decoding.profile, RATE, {});
        frequency.resize(frequency.size() / 2);
        decoding.staging.append(frequency, std::vector<float>(frequency.size(), 0.0f), frequency.size());
        const auto result = decoding.decode(redecoding);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, kind) << redecoding;
        EXPECT_EQ(decoding.raster.next_group, 0U);
    }
}

TEST(ScanGroupDecoder, PairYccWritesBothRowsOfTheGroup) {
    GroupDecoding decoding(sstv::SstvMode::Pd50);
    for (int g = 0; g < 2; ++g) {
        decoding.stage({{{sstv::ScanChannel::Y, 0}, 1500.0f},
                        {{sstv::ScanChannel::Ry, 0}, 1900.0f},
                        {{sstv::ScanChannel::By, 0}, 1900.0f},
                        {{sstv::ScanChannel::Y, 1}, 2300.0f}});
    }
    ASSERT_TRUE(decoding.decode());
    EXPECT_EQ(decoding.raster.picture.at(5, 0), (sstv::Rgb{0, 0, 0}));
    EXPECT_EQ(decoding.raster.picture.at(5, 1), (sstv::Rgb{255, 255, 255}));
    ASSERT_TRUE(decoding.decode());
    EXPECT_EQ(decoding.raster.picture.at(5, 3), (sstv::Rgb{255, 255, 255}));
    EXPECT_EQ(decoding.raster.next_group, 2U);
}

TEST(ScanGroupDecoder, LineYccConvertsEachRow) {
    GroupDecoding decoding(sstv::SstvMode::Robot72);
    decoding.stage({{{sstv::ScanChannel::Y, 0}, 1900.0f},
                    {{sstv::ScanChannel::Ry, 0}, 2300.0f},
                    {{sstv::ScanChannel::By, 0}, 1900.0f}});
    ASSERT_TRUE(decoding.decode());
    EXPECT_EQ(decoding.raster.picture.at(100, 0), ycbcr_to_rgb(128, 255, 128));
}

struct ChromaLine {
    std::uint64_t group;
    float separator_hz;
    ChromaPlane written;
};

// Decodes Robot 36 lines in turn, each with Y at 1,900 Hz and its colour difference at 2,300 Hz.
void decode_robot36_lines(const std::vector<ChromaLine>& lines) {
    GroupDecoding decoding(sstv::SstvMode::Robot36, lines.front().group * 1200);
    decoding.raster.next_group = lines.front().group;
    DecoderRaster& raster = decoding.raster;
    for (const ChromaLine& line : lines) {
        decoding.stage({{{sstv::ScanChannel::Y, 0}, 1900.0f}, {{sstv::ScanChannel::Ry, 0}, 2300.0f}},
                       line.separator_hz);
        ASSERT_EQ(raster.next_group, line.group);
        const std::vector<std::uint8_t> red_before = raster.red_diff;
        const std::vector<std::uint8_t> blue_before = raster.blue_diff;
        ASSERT_TRUE(decoding.decode());
        EXPECT_EQ(raster.chroma_hint, line.written) << "group " << line.group;
        const bool red = line.written == ChromaPlane::RedDiff;
        EXPECT_EQ(raster.red_diff, red ? std::vector<std::uint8_t>(320, 255) : red_before);
        EXPECT_EQ(raster.blue_diff, red ? blue_before : std::vector<std::uint8_t>(320, 255));
        EXPECT_EQ(raster.picture.at(7, line.group),
                  ycbcr_to_rgb(128, raster.red_diff[7], raster.blue_diff[7]));
    }
}

TEST(ScanGroupDecoder, AlternatingChromaFollowsTheSeparator) {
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

TEST(ScanGroupDecoder, AlternatingChromaUsesGreyUntilTheOtherDifferenceArrives) {
    GroupDecoding decoding(sstv::SstvMode::Robot36);
    decoding.stage({{{sstv::ScanChannel::Y, 0}, 1900.0f}, {{sstv::ScanChannel::Ry, 0}, 2300.0f}});
    ASSERT_TRUE(decoding.decode());
    EXPECT_EQ(decoding.raster.picture.at(0, 0), ycbcr_to_rgb(128, 255, 128));
}

TEST(ScanGroupDecoder, DecodesAgainFromAWholeStagingWithoutPendingRows) {
    GroupDecoding decoding(sstv::SstvMode::Pd50);
    for (int g = 0; g < 4; ++g) {
        decoding.stage({{{sstv::ScanChannel::Y, 0}, 2300.0f}});
    }
    ASSERT_TRUE(decoding.scans.decode_again(decoding.raster, decoding.staging, 3));
    EXPECT_EQ(decoding.raster.next_group, 3U);
    EXPECT_FALSE(decoding.raster.pending_row);
    EXPECT_TRUE(decoding.raster.events.empty());
    EXPECT_EQ(decoding.staging.base(), 0U);
    EXPECT_NE(decoding.raster.picture.at(9, 4), (sstv::Rgb{0, 0, 0}));  // group 2's first row
    EXPECT_EQ(decoding.raster.picture.at(9, 6), (sstv::Rgb{0, 0, 0}));  // group 3 still to come

    // Past the staged groups the first missing one ends it, counted no further.
    const auto beyond = decoding.scans.decode_again(decoding.raster, decoding.staging, 6);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().kind, DecoderErrorKind::InsufficientStagedData);
    EXPECT_EQ(decoding.raster.next_group, 4U);
}

TEST(ScanGroupDecoder, AGroupStartsAtItsFirstSampleRoundedDown) {
    const GroupDecoding decoding(sstv::SstvMode::Martin1);
    EXPECT_EQ(decoding.scans.group_start({0.0, RATE}, 0), 0U);
    EXPECT_EQ(decoding.scans.group_start({0.0, RATE}, 1), 3571U);  // ⌊446.446 ms × 8 kHz⌋
    EXPECT_EQ(decoding.scans.group_start({10.5, RATE}, 1), 3582U);
    EXPECT_EQ(decoding.scans.group_start({-1e9, RATE}, 0).error(),
              DecoderError{DecoderErrorKind::SamplePositionOverflow});
}

// Other encoders end each Scottie scan one porch early and hold 1,500 Hz to its nominal end. Read
// live on the nominal timing the picture stretches to the right until the rebuild, and without
// slant correction for good; from LIVE_FILL_GROUPS on the live groups are read on the encoder's
// timing, and a picture on the nominal timing stays on it.
TEST(ScanGroupDecoder, LiveGroupsOfScansEndingEarlyAreReadOnTheirOwnTiming) {
    constexpr std::uint64_t PORCH_PS = 1'500'000'000;
    constexpr std::uint64_t GROUPS = ScanGroupDecoder::LIVE_FILL_GROUPS + 4;
    for (const bool ends_early : {true, false}) {
        GroupDecoding decoding(sstv::SstvMode::Scottie1);
        const sstv::RxRasterProfile& profile = decoding.profile;
        const auto samples = static_cast<std::size_t>(samples_in(GROUPS * profile.line_period_ps, RATE));
        std::vector<float> frequency(samples, 1500.0f);
        for (std::uint64_t group = 0; group < GROUPS; ++group) {
            for (const sstv::ScanSlot& scan : profile.filled_scans()) {
                const std::uint64_t start = group * profile.line_period_ps + scan.start;
                const std::uint64_t end = start + scan.length - (ends_early ? PORCH_PS : 0);
                for (auto k = static_cast<std::size_t>(std::ceil(samples_in(start, RATE)));
                     static_cast<double>(k) < samples_in(end, RATE); ++k) {
                    frequency[k] = 1900.0f + static_cast<float>(k % 5) * 20.0f;  // some texture
                }
            }
        }
        decoding.staging.append(frequency, std::vector<float>(samples, 0.0f), samples);
        for (std::uint64_t group = 0; group < GROUPS; ++group) {
            ASSERT_TRUE(decoding.decode()) << group;
            const bool shown = ends_early && group + 1 >= ScanGroupDecoder::LIVE_FILL_GROUPS;
            EXPECT_EQ(decoding.scans.scan_trim_ps(), shown ? PORCH_PS : 0U) << ends_early << " " << group;
        }
        // The last column of a trimmed scan reads the picture, not the fill after it.
        const std::uint64_t last_row = GROUPS - 1;
        const sstv::Rgb right = decoding.raster.picture.at(319, static_cast<std::size_t>(last_row));
        EXPECT_GT(right[1], 100) << ends_early;
    }
}

}  // namespace
}  // namespace tessaron::rx
