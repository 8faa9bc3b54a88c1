/*
 * Checks the tone sequence itself, before any audio is made: frequencies, roles and exact
 * picosecond ends. Most tests drain a sequencer into a vector and then address tones by index,
 * which relies on the preamble and header taking the same number of tones in each mode tested.
 * Expected times are built up from the start of the transmission, with the picture starting at
 * 1,710 ms. The parameterised tests run over the sendable modes, the others pin down one mode's
 * layout, and the last two cover refusals and the colour conversion cache.
 */
#include "sstv/tx/transmission.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "base/invariant.hpp"
#include "sstv/tx/budget.hpp"
#include "sstv/tx/testing/transmit_pictures.hpp"

namespace tessaron::sstv {
namespace {

using test::ja1abc;
using test::pattern;
using test::picture_for;

// Picoseconds in a millisecond, the unit of Tone::end_ps.
constexpr std::uint64_t MS = 1'000'000'000;
constexpr std::uint64_t US = 1'000'000;
// Eight preamble tones, then thirteen of header: two leaders with a break between them, a start
// bit, eight data bits and a stop bit.
constexpr std::size_t FIRST_PICTURE_TONE = 8 + 13;

std::uint8_t tag(SegmentRole role) {
    return static_cast<std::uint8_t>(role);
}

// Throws with the error's text when creation fails, so a test with a bad set-up reports the reason
// instead of reading a result that is not there.
ToneSequencer sequencer_for(SstvMode mode, RgbPicture picture,
                            std::optional<fskid::FskIdFrame> fsk = std::nullopt) {
    auto sequencer = ToneSequencer::create(std::move(picture), mode, std::move(fsk));
    if (!sequencer) {
        throw std::runtime_error(debug_string(sequencer.error()));
    }
    return std::move(*sequencer);
}

// Every tone up to, not including, the end marker.
std::vector<Tone> all_tones(ToneSequencer& sequencer) {
    // The loop also takes the first end marker, so the sequencer is left in its Ended stage.
    std::vector<Tone> tones;
    for (Tone tone = sequencer.next_tone(); !tone.is_end(); tone = sequencer.next_tone()) {
        tones.push_back(tone);
    }
    return tones;
}

TEST(ToneSequencer, OpensWithThePreamble) {
    ToneSequencer sequencer = sequencer_for(SstvMode::Robot36, picture_for(SstvMode::Robot36, pattern));
    EXPECT_EQ(sequencer.stage(), SequencerStage::Calibration);
    const std::uint32_t frequencies[] = {1900, 1500, 1900, 1500, 2300, 1500, 2300, 1500};
    for (std::size_t i = 0; i < 8; ++i) {
        // Ends are cumulative: the first tone ends at 100 ms and the eighth at 800 ms, where the
        // header begins.
        EXPECT_EQ(sequencer.next_tone(),
                  (Tone{(i + 1) * 100 * MS, frequencies[i], tag(SegmentRole::Preamble)}));
    }
}

class ToneSequencerMode : public testing::TestWithParam<SstvMode> {};

TEST_P(ToneSequencerMode, SendsTheVisHeaderOfItsMode) {
    const SstvMode mode = GetParam();
    ToneSequencer sequencer = sequencer_for(mode, picture_for(mode, pattern));
    for (int i = 0; i < 8; ++i) {
        sequencer.next_tone();
    }
    EXPECT_EQ(sequencer.next_tone(), (Tone{1100 * MS, 1900, tag(SegmentRole::VisLeader)}));
    EXPECT_EQ(sequencer.next_tone(), (Tone{1110 * MS, 1200, tag(SegmentRole::VisLeader)}));
    EXPECT_EQ(sequencer.next_tone(), (Tone{1410 * MS, 1900, tag(SegmentRole::VisLeader)}));
    EXPECT_EQ(sequencer.next_tone(), (Tone{1440 * MS, 1200, tag(SegmentRole::VisBit)}));
    const std::uint8_t vis_byte = mode_spec(mode).vis_byte;
    for (std::uint64_t bit = 0; bit < 8; ++bit) {
        // Bits go out lowest first, 1,100 Hz for a one and 1,300 Hz for a zero. Bit 0 ends at
        // 1,470 ms and bit 7 at 1,680 ms, which leaves 30 ms for the stop bit.
        const std::uint32_t frequency = ((vis_byte >> bit) & 1U) != 0 ? 1100 : 1300;
        EXPECT_EQ(sequencer.next_tone(), (Tone{(1470 + 30 * bit) * MS, frequency, tag(SegmentRole::VisBit)}))
            << "bit " << bit;
    }
    EXPECT_EQ(sequencer.next_tone(), (Tone{1710 * MS, 1200, tag(SegmentRole::VisBit)}));
}

TEST_P(ToneSequencerMode, EndsWhereTheBudgetEndsWithAndWithoutFskId) {
    const SstvMode mode = GetParam();
    const ModeSpec& spec = mode_spec(mode);
    for (const std::optional<fskid::FskIdFrame>& fsk :
         {std::optional<fskid::FskIdFrame>{}, std::optional(ja1abc())}) {
        ToneSequencer sequencer = sequencer_for(mode, picture_for(mode, pattern), fsk);
        const std::vector<Tone> tones = all_tones(sequencer);
        ASSERT_FALSE(tones.empty());
        EXPECT_EQ(tones.back().end_ps, transmit_budget(mode, fsk).total_ps());
        EXPECT_EQ(tones.back(), (Tone{tones.back().end_ps, 0, tag(SegmentRole::Tail)}));

        std::uint64_t previous = 0;
        std::size_t pixel_tones = 0;
        for (const Tone& tone : tones) {
            // Strictly increasing ends are a condition of the renderer, which answers a tone of no
            // length with DeadlinesNotIncreasing.
            ASSERT_GT(tone.end_ps, previous);
            previous = tone.end_ps;
            ASSERT_LE(tone.tag, tag(SegmentRole::Tail));
            // The range test needs the scan roles to stay next to each other in SegmentRole, from
            // ScanR to ScanBy.
            if (tone.tag >= tag(SegmentRole::ScanR) && tone.tag <= tag(SegmentRole::ScanBy)) {
                ++pixel_tones;
                ASSERT_GE(tone.frequency_hz, 1500u);
                ASSERT_LE(tone.frequency_hz, 2300u);
            }
        }
        // Counting the scans of group 0 stands for the whole picture as long as each group has
        // equally many. Robot36 changes the channel between groups but not the number: 240 groups
        // × 2 scans × 320 pixels = 153,600 tones.
        const auto scans = static_cast<std::size_t>(std::ranges::count_if(
            raster_segments(mode, 0), [](const RasterSegment& s) { return s.kind == SegmentKind::Scan; }));
        EXPECT_EQ(pixel_tones, spec.lines / spec.lines_per_group * scans * spec.width);
    }
}

INSTANTIATE_TEST_SUITE_P(TransmitModes, ToneSequencerMode, testing::ValuesIn(test::transmit_modes()),
                         [](const testing::TestParamInfo<SstvMode>& case_info) {
                             return to_string(case_info.param);
                         });

TEST(ToneSequencer, Robot36DataBits) {
    ToneSequencer sequencer = sequencer_for(SstvMode::Robot36, picture_for(SstvMode::Robot36, pattern));
    const std::vector<Tone> tones = all_tones(sequencer);
    // Read lowest bit first, with 1,100 Hz as a one, these are bits 3 and 7, so the byte is 0x88.
    const std::uint32_t bits[] = {1300, 1300, 1300, 1100, 1300, 1300, 1300, 1100};
    for (std::size_t i = 0; i < 8; ++i) {
        // Index 12 skips the eight preamble tones and the four header tones before the first data
        // bit.
        EXPECT_EQ(tones[12 + i].frequency_hz, bits[i]) << "bit " << i;
    }
}

TEST(ToneSequencer, ScottieSendsItsPrefixBeforeTheFirstPorch) {
    ToneSequencer scottie = sequencer_for(SstvMode::Scottie1, picture_for(SstvMode::Scottie1, pattern));
    const std::vector<Tone> tones = all_tones(scottie);
    // The 9 ms prefix sync runs from 1,710 to 1,719 ms, and the first group then opens with its
    // 1.5 ms porch. Martin1, below, has no prefix and starts with the sync of its first group.
    EXPECT_EQ(tones[FIRST_PICTURE_TONE], (Tone{1719 * MS, 1200, tag(SegmentRole::Sync)}));
    EXPECT_EQ(tones[FIRST_PICTURE_TONE + 1], (Tone{1720 * MS + 500 * US, 1500, tag(SegmentRole::Porch)}));
    EXPECT_EQ(tones[FIRST_PICTURE_TONE + 2].tag, tag(SegmentRole::ScanG));

    ToneSequencer martin = sequencer_for(SstvMode::Martin1, picture_for(SstvMode::Martin1, pattern));
    EXPECT_EQ(all_tones(martin)[FIRST_PICTURE_TONE],
              (Tone{1710 * MS + 4862 * US, 1200, tag(SegmentRole::Sync)}));
}

TEST(ToneSequencer, PixelTonesFollowTheValuesAndSpreadEvenly) {
    RgbPicture picture = picture_for(SstvMode::Martin1, pattern);
    // The first scan is green, so the test values sit in the middle channel. The 9s around them
    // would give about 1,528 Hz if red or blue were sent instead.
    picture.at(0, 0) = {9, 0, 9};
    picture.at(1, 0) = {9, 128, 9};
    picture.at(2, 0) = {9, 255, 9};
    ToneSequencer sequencer = sequencer_for(SstvMode::Martin1, picture);
    const std::vector<Tone> tones = all_tones(sequencer);
    const std::size_t first = FIRST_PICTURE_TONE + 2;  // after sync and porch
    EXPECT_EQ(tones[first].frequency_hz, 1500u);
    // 128 × 800 ÷ 255 is 401.6, so the tone is 1,500 + 402 Hz after rounding.
    EXPECT_EQ(tones[first + 1].frequency_hz, 1902u);
    EXPECT_EQ(tones[first + 2].frequency_hz, 2300u);
    // The header ends at 1,710 ms; the 4.862 ms sync and the 0.572 ms porch put the first pixel's
    // start at 1,715.434 ms.
    const std::uint64_t scan_start = (1710 + 4.862 + 0.572) * 1e9;
    const std::uint64_t scan_ps = 146'432 * US;
    for (std::uint64_t n = 0; n < 320; ++n) {
        EXPECT_EQ(tones[first + n].end_ps, scan_start + scan_ps * (n + 1) / 320) << "pixel " << n;
        EXPECT_EQ(tones[first + n].tag, tag(SegmentRole::ScanG));
    }
    EXPECT_EQ(tones[first + 319].end_ps, scan_start + scan_ps);
}

TEST(ToneSequencer, Robot36AlternatesItsChromaScans) {
    const RgbPicture picture = picture_for(SstvMode::Robot36, [](std::size_t, std::size_t) {
        return Rgb{255, 0, 0};
    });
    ToneSequencer sequencer = sequencer_for(SstvMode::Robot36, picture);
    const std::vector<Tone> tones = all_tones(sequencer);
    // One line is sync, porch, 320 luma pixels, separator, a 1,900 Hz tone and 320 chroma pixels,
    // 644 tones in all.
    const std::size_t group_tones = 2 + 320 + 2 + 320;
    for (std::size_t line : {0u, 1u, 2u, 239u}) {
        const std::size_t separator = FIRST_PICTURE_TONE + line * group_tones + 2 + 320;
        const bool odd = line % 2 == 1;
        EXPECT_EQ(tones[separator].frequency_hz, odd ? 2300u : 1500u) << "line " << line;
        EXPECT_EQ(tones[separator].tag, tag(SegmentRole::ChromaSeparator));
        EXPECT_EQ(tones[separator + 1].frequency_hz, 1900u);
        const Tone& chroma = tones[separator + 2];
        EXPECT_EQ(chroma.tag, tag(odd ? SegmentRole::ScanBy : SegmentRole::ScanRy)) << "line " << line;
        // Pure red: R−Y 240 → 2,253 Hz, B−Y 90 → 1,782 Hz.
        EXPECT_EQ(chroma.frequency_hz, odd ? 1782u : 2253u) << "line " << line;
    }
}

TEST(ToneSequencer, PdGroupsScanYThenSharedChromaThenTheSecondY) {
    const RgbPicture picture = picture_for(SstvMode::Pd120, pattern);
    ToneSequencer sequencer = sequencer_for(SstvMode::Pd120, picture);
    const std::vector<Tone> tones = all_tones(sequencer);
    const std::size_t width = 640;
    // `line` is the row within the group and `channel` the index into the Y, R−Y, B−Y triple.
    struct Scan {
        std::size_t line;
        std::size_t channel;
        SegmentRole role;
    };
    const Scan scans[] = {{0, 0, SegmentRole::ScanY},
                          {0, 1, SegmentRole::ScanRy},
                          {0, 2, SegmentRole::ScanBy},
                          {1, 0, SegmentRole::ScanY}};
    for (std::size_t group : {0u, 1u, 100u, 247u}) {
        // A group holds 2,562 tones, so group 1 starts at index 2,583. Group 247 is the last one,
        // ending with row 495.
        std::size_t index = FIRST_PICTURE_TONE + group * (2 + 4 * width);
        EXPECT_EQ(tones[index].tag, tag(SegmentRole::Sync));
        index += 2;
        for (const Scan& scan : scans) {
            const std::size_t row = 2 * group + scan.line;
            for (std::size_t x = 0; x < width; ++x, ++index) {
                const std::uint8_t value = ycbcr_from_rgb(picture.at(x, row))[scan.channel];
                // The expected tone borrows the actual end time, which leaves frequency and role
                // as what is compared.
                ASSERT_EQ(tones[index],
                          (Tone{tones[index].end_ps, pixel_frequency_hz(value, false), tag(scan.role)}))
                    << "group " << group << " row " << row << " pixel " << x;
            }
        }
    }
}

TEST(ToneSequencer, WithoutFskIdSilenceFollowsThePictureAndTheEndRepeats) {
    ToneSequencer sequencer = sequencer_for(SstvMode::Robot36, picture_for(SstvMode::Robot36, pattern));
    const std::vector<Tone> tones = all_tones(sequencer);
    // The 36 s picture follows the 1,710 ms of preamble and header, so it ends at 37,710 ms.
    const std::uint64_t picture_end = (1710 + 36000) * MS;
    ASSERT_GE(tones.size(), 2u);
    EXPECT_EQ(tones[tones.size() - 2].end_ps, picture_end);
    EXPECT_EQ(tones.back(), (Tone{picture_end + 500 * MS, 0, tag(SegmentRole::Tail)}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(sequencer.next_tone().is_end());
    }
    EXPECT_EQ(sequencer.stage(), SequencerStage::Ended);
}

TEST(ToneSequencer, FskIdFollowsAGapAfterThePicture) {
    const fskid::FskIdFrame frame = ja1abc();
    ToneSequencer sequencer =
        sequencer_for(SstvMode::Robot36, picture_for(SstvMode::Robot36, pattern), frame);
    const std::vector<Tone> tones = all_tones(sequencer);
    const std::size_t fsk_tones = frame.tone_count();
    ASSERT_GT(tones.size(), fsk_tones + 2);
    // Counted from the back: one closing silence, the frame's tones, and the gap just before them.
    const std::size_t gap = tones.size() - fsk_tones - 2;
    const std::uint64_t picture_end = (1710 + 36000) * MS;
    EXPECT_EQ(tones[gap - 1].end_ps, picture_end);
    EXPECT_EQ(tones[gap], (Tone{picture_end + 300 * MS, 1500, tag(SegmentRole::FskGap)}));
    std::uint64_t end = picture_end + 300 * MS;
    for (std::uint16_t step = 0; step < fsk_tones; ++step) {
        // `frame` is const, so the sequencer steps through a copy of its own, while the expected
        // tones are read here by step number.
        const fskid::FskTone expected = frame.tone_at(step);
        end += expected.duration_ps;
        EXPECT_EQ(tones[gap + 1 + step], (Tone{end, expected.frequency_hz, tag(SegmentRole::FskBit)}))
            << step;
    }
    EXPECT_EQ(tones[gap + 1 + 2].frequency_hz, 2100u);  // first bit: the lowest of 0x2A, a 0
    // A bit lasts 22 ms, so its end less 22 ms is its start, which lies 122 ms after the gap
    // because two tones lead the frame in.
    EXPECT_EQ(tones[gap + 1 + 2].end_ps - 22 * MS, picture_end + 300 * MS + 122 * MS);
    EXPECT_EQ(tones.back(), (Tone{end + 500 * MS, 0, tag(SegmentRole::Tail)}));
}

TEST(ToneSequencer, CreateRefusesModesAndPicturesItCannotSend) {
    const RgbPicture robot = picture_for(SstvMode::Robot36, pattern);
    // The mode is checked before the picture, so a Robot36 picture serves for both unsendable
    // modes.
    EXPECT_EQ(ToneSequencer::create(robot, SstvMode::Avt90, std::nullopt).error(),
              SstvError::unsupported_tx_mode(SstvMode::Avt90));
    EXPECT_EQ(ToneSequencer::create(robot, SstvMode::Mr73, std::nullopt).error(),
              SstvError::unsupported_tx_mode(SstvMode::Mr73));
    EXPECT_EQ(ToneSequencer::create(RgbPicture::black(640, 496), SstvMode::Robot36, std::nullopt).error(),
              SstvError::tx_image_size_mismatch({320, 240}, {640, 496}));
    RgbPicture short_of_pixels = robot;
    // Dropping one pixel leaves width and height as they were, so the size check passes and the
    // count check is the one that answers.
    short_of_pixels.pixels.pop_back();
    EXPECT_EQ(ToneSequencer::create(short_of_pixels, SstvMode::Robot36, std::nullopt).error().kind,
              SstvErrorKind::InvalidPixelCount);
}

TEST(ToneSequencer, YcbcrRowConvertsThroughTheCache) {
    ToneSequencer sequencer =
        sequencer_for(SstvMode::Robot36, picture_for(SstvMode::Robot36, [](std::size_t x, std::size_t) {
                          return x == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
                      }));
    // White gives Y 235 and black 16, both with neutral chroma at 128. The second read asks for
    // another pixel of the same row, which the one-row cache already holds.
    EXPECT_EQ(sequencer.ycbcr_row(5, 0), (Ycc{235, 128, 128}));
    EXPECT_EQ(sequencer.ycbcr_row(5, 1), (Ycc{16, 128, 128}));
    // Rows run from 0 to 239, so 240 is the first one outside the picture.
    EXPECT_THROW(sequencer.ycbcr_row(240, 0), base::InvariantViolation);
}

}  // namespace
}  // namespace tessaron::sstv
