// Encoder audio through the whole receive chain — front end, line decoder, sync tracker — at
// 48 kHz, clean and at 10 and 0 dB SNR in 3 kHz, compared with the picture that was sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sstv/image/raster.hpp"
#include "sstv/tx/header.hpp"
#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv/tx/testing/transmit_pictures.hpp"
#include "sstv_rx/testing/picture_quality.hpp"
#include "sstv_rx/testing/receivable_modes.hpp"
#include "sstv_rx/testing/receive_chain.hpp"

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

constexpr std::uint32_t RATE = 48000;

struct Decoded {
    sstv::RgbPicture sent;
    sstv::RgbPicture received;
    double clock_moved = 0.0;  // samples the tracker moved the clock from where the VIS header put it
    double afc_offset = 0.0;   // Hz, the tuning correction at the end
    bool deep = false;         // read with the long lag of deep noise at the end
    std::optional<double> rebuilt_ppm;  // the slant the rebuild fitted, with slant correction on
};

// With `refine_slant` the picture is followed by the 15 s of silence the rebuild waits for at most.
Decoded decode(SstvMode mode, std::optional<double> snr_db, bool refine_slant = false) {
    Decoded decoded{test::scene(mode), {}, 0.0, 0.0, false, std::nullopt};
    std::vector<float> audio = sstv::test::transmission_audio(mode, decoded.sent, RATE);
    if (snr_db) {
        sstv::test::add_white_noise(audio, RATE, *snr_db);
    }
    if (refine_slant) {
        audio.resize(audio.size() + 15 * RATE, 0.0f);
    }
    test::ReceiveChain chain(*ReceiveFrontEnd::create(RATE), refine_slant);
    const auto fed = chain.feed_all(audio);
    EXPECT_TRUE(fed.has_value()) << fed.error();
    EXPECT_EQ(chain.events(), std::vector<DetectionEvent>{(DetectionEvent{DetectionKind::Vis, mode})});
    if (!chain.decoder()) {
        ADD_FAILURE() << "no picture started";
        return decoded;
    }
    EXPECT_EQ(chain.decoder()->state(), rx::DecoderState::complete());
    decoded.received = chain.decoder()->picture();
    const double placed = static_cast<double>(chain.picture_start()) +
                          rx::samples_in(chain.decoder()->profile().prefix_ps, RATE);
    decoded.clock_moved = chain.decoder()->clock()->start - placed;
    decoded.afc_offset = chain.front_end().afc_offset();
    decoded.deep = chain.front_end().reads_deep();
    if (chain.refined() && chain.refined()->has_value()) {
        decoded.rebuilt_ppm = (*chain.refined())->ppm;
    }
    return decoded;
}

// `picture` sent in `mode` at `rate` under white noise of `snr_db` and received without slant
// correction: the chain, or the first failure's text.
[[nodiscard]] std::expected<test::ReceiveChain, std::string> received_in_noise(
    SstvMode mode, const sstv::RgbPicture& picture, std::uint32_t rate, double snr_db) {
    std::vector<float> audio = sstv::test::transmission_audio(mode, picture, rate);
    sstv::test::add_white_noise(audio, rate, snr_db);
    test::ReceiveChain chain(*ReceiveFrontEnd::create(rate), false);
    if (const auto fed = chain.feed_all(audio); !fed) {
        return std::unexpected(fed.error());
    }
    return chain;
}

void print_figure(SstvMode mode, const char* what, double db) {
    std::printf("%-9s %-42s %6.2f dB\n", std::string(sstv::mode_identifier(mode)).c_str(), what, db);
}

class CleanAudio : public ::testing::TestWithParam<SstvMode> {};

TEST_P(CleanAudio, DecodesWithAPsnrOfThirtyDecibels) {
    const SstvMode mode = GetParam();
    const Decoded d = decode(mode, std::nullopt);
    if (d.received.pixels.empty()) {
        return;
    }
    // The VIS header ends where the demodulated frequency shows the picture beginning: the
    // tracker finds the pulses where the header put them, within a few samples.
    EXPECT_LE(std::abs(d.clock_moved), 8.0);
    const double whole = test::psnr(d.sent, d.received);
    print_figure(mode, "clean, whole picture", whole);
    EXPECT_GE(whole, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, CleanAudio,
                         ::testing::Values(SstvMode::Martin1, SstvMode::Scottie1, SstvMode::Robot36,
                                           SstvMode::Pd120),
                         [](const auto& case_info) {
                             return std::string(sstv::mode_identifier(case_info.param));
                         });

class NoisyAudio : public ::testing::TestWithParam<SstvMode> {};

// 10 dB SNR in 3 kHz: every pixel is grainy, but the picture comes through; its 8 × 8 block
// means stay within 20 dB PSNR of the original.
TEST_P(NoisyAudio, StillDecodesARecognisablePicture) {
    const SstvMode mode = GetParam();
    const Decoded d = decode(mode, 10.0);
    if (d.received.pixels.empty()) {
        return;
    }
    const double pixels = test::psnr(d.sent, d.received);
    const double blocks = test::psnr(d.sent, d.received, {0, 0, 8});
    print_figure(mode, "10 dB SNR, whole picture", pixels);
    print_figure(mode, "10 dB SNR, whole picture, 8 x 8 block means", blocks);
    EXPECT_GE(blocks, 20.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, NoisyAudio,
                         ::testing::Values(SstvMode::Martin1, SstvMode::Scottie1, SstvMode::Robot36,
                                           SstvMode::Pd120),
                         [](const auto& case_info) {
                             return std::string(sstv::mode_identifier(case_info.param));
                         });

bool narrow_band_colour(SstvMode mode) {
    const sstv::ColorLayout layout = sstv::rx_raster_profile(mode)->layout;
    return layout == sstv::ColorLayout::PairYcc || layout == sstv::ColorLayout::AlternatingChroma ||
           layout == sstv::ColorLayout::LineYcc;
}

// How far a clock `ppm` off moves the last line against the first, in pixels.
double slant_pixels(SstvMode mode, double ppm) {
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    const auto picture_ps = static_cast<double>(spec.lines / spec.lines_per_group * spec.line_period_ps);
    const double pixel_ps =
        static_cast<double>(sstv::rx_raster_profile(mode)->scans[0].length) / static_cast<double>(spec.width);
    return std::fabs(ppm) * 1e-6 * picture_ps / pixel_ps;
}

class DeepNoise : public ::testing::TestWithParam<SstvMode> {};

// The averaging grows with the noise the sync pulses show and the rows are filtered across lines:
// at 10 dB SNR every mode keeps 38 dB (30.5 dB for the modes whose colour differences have half
// the time), and at 0 dB, read with the long lag of deep noise from the first lines on and smoothed
// in colour, 30.5 dB (24.5 dB), slant correction on as in reception. The tuning stays where the
// header put it: the AFC must not follow the sync readings' lean toward the middle of the band,
// which at 10 dB took Robot 36 5 Hz off; in deep noise it is held within 15 Hz. The rebuild finds
// the sound card's clock to within a pixel and a half over the picture: fitted through pulses
// placed one by one at 0 dB, it slanted Martin 2 by ten pixels.
TEST_P(DeepNoise, KeepsThePictureDownToZeroDecibels) {
    const SstvMode mode = GetParam();
    for (const double snr_db : {10.0, 0.0}) {
        const Decoded d = decode(mode, snr_db, true);
        if (d.received.pixels.empty()) {
            return;
        }
        const double whole = test::psnr(d.sent, d.received);
        print_figure(mode, snr_db == 0.0 ? "0 dB SNR, slant on" : "10 dB SNR, slant on", whole);
        EXPECT_LE(std::fabs(d.afc_offset), snr_db == 0.0 ? 15.0 : 2.0) << snr_db;
        ASSERT_TRUE(d.rebuilt_ppm.has_value()) << snr_db;
        const double slant = slant_pixels(mode, *d.rebuilt_ppm);
        std::printf("%-9s %-42s %6.2f px\n", std::string(sstv::mode_identifier(mode)).c_str(),
                    snr_db == 0.0 ? "0 dB SNR, rebuilt slant over the picture"
                                  : "10 dB SNR, rebuilt slant over the picture",
                    slant);
        EXPECT_LE(slant, 1.5) << snr_db;
        EXPECT_EQ(d.deep, snr_db == 0.0) << snr_db;
        const bool narrow = narrow_band_colour(mode);
        EXPECT_GE(whole, snr_db == 0.0 ? (narrow ? 24.5 : 30.5) : (narrow ? 30.5 : 38.0)) << snr_db;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DeepNoise, ::testing::ValuesIn(test::receivable_modes()),
                         [](const auto& case_info) {
                             return std::string(sstv::mode_identifier(case_info.param));
                         });

// White at 0 dB: noise carries many of its samples over the top of the band, where the long lag's
// angle repeats, and they are read at the repeat nearest their window's mean rather than as black
// clipped to the window's reach (239.5 before). A white page with thin black lines, as of text;
// white is sent at 2,300 Hz, 700 Hz below where the angle repeats.
TEST(DeepNoiseWhite, WhiteStaysWhiteAtZeroDecibels) {
    constexpr SstvMode MODE = SstvMode::Martin1;
    const sstv::RgbPicture page = sstv::test::picture_for(MODE, [](std::size_t x, std::size_t) {
        const std::uint8_t level = x % 32 < 2 ? 0 : 255;
        return sstv::Rgb{level, level, level};
    });
    const auto chain = received_in_noise(MODE, page, RATE, 0.0);
    ASSERT_TRUE(chain.has_value()) << chain.error();
    ASSERT_TRUE(chain->decoder().has_value());
    EXPECT_TRUE(chain->front_end().reads_deep());
    const sstv::RgbPicture& received = chain->decoder()->picture();
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t y = 16; y < received.height; ++y) {
        for (std::size_t x = 0; x < received.width; ++x) {
            if (x % 32 >= 8 && x % 32 < 28) {
                for (const std::uint8_t level : received.at(x, y)) {
                    sum += level;
                    ++count;
                }
            }
        }
    }
    const double white = sum / static_cast<double>(count);
    std::printf("Martin1   0 dB SNR, white level away from the lines     %6.2f\n", white);
    EXPECT_GE(white, 249.5);
}

// A picture of small blocks at 0 dB: a window long enough to quieten a smooth picture would
// blur every block's edges, so deep noise reads each pixel over a short window too and weighs the
// two by the blur the row shows about it.
TEST(DeepNoiseEdges, SmallBlocksKeepTheirEdgesAtZeroDecibels) {
    for (const auto& [mode, bar] :
         {std::pair{SstvMode::Martin1, 13.4}, std::pair{SstvMode::ScottieDx, 16.6}}) {
        SCOPED_TRACE(std::string(sstv::mode_identifier(mode)));
        const sstv::RgbPicture blocks = sstv::test::picture_for(mode, [](std::size_t x, std::size_t y) {
            const auto level = static_cast<std::uint8_t>(40 + ((x / 6) * 7 + (y / 8) * 3) % 5 * 45);
            return sstv::Rgb{level, level, level};
        });
        const auto chain = received_in_noise(mode, blocks, RATE, 0.0);
        ASSERT_TRUE(chain.has_value()) << chain.error();
        ASSERT_TRUE(chain->decoder().has_value());
        EXPECT_TRUE(chain->front_end().reads_deep());
        const double whole = test::psnr(blocks, chain->decoder()->picture());
        print_figure(mode, "0 dB SNR, blocks of 6 x 8 pixels", whole);
        EXPECT_GE(whole, bar);
    }
}

// Over a dark picture in deep noise the sync pulses' zero crossings lean toward the middle of the
// band, and now and then a pulse's readings agree by chance: followed freely, the AFC walked a
// ScottieDX night sky at 0 dB more than 100 Hz off over the picture, and its colours with it.
TEST(DeepNoiseTuning, TheAfcStaysNearTheHeadersTuningOverADarkPicture) {
    constexpr std::uint32_t rate = 22050;
    const SstvMode mode = SstvMode::ScottieDx;
    const sstv::RgbPicture sky = sstv::test::picture_for(mode, [](std::size_t x, std::size_t y) {
        const std::uint8_t star = (x * 7 + y * 13) % 97 == 0 ? 200 : 8;
        return sstv::Rgb{star, star, star};
    });
    const auto chain = received_in_noise(mode, sky, rate, 0.0);
    ASSERT_TRUE(chain.has_value()) << chain.error();
    ASSERT_EQ(chain->events(), std::vector<DetectionEvent>{(DetectionEvent{DetectionKind::Vis, mode})});
    std::printf("ScottieDX night sky at 0 dB: AFC offset %+.1f Hz\n", chain->front_end().afc_offset());
    EXPECT_LE(std::fabs(chain->front_end().afc_offset()), 15.0);
}

// Another encoder leaves 8 ms less between the VIS header and a Scottie picture than ours, so every
// pulse comes hundreds of samples before the clock the header set expects it. In noise three of
// them seldom agree within 2 samples: the clock stayed off for tens of lines (17 here, 41 in a
// recording at 10 dB), each of them shifted by some 20 pixels (29 dB here, against 36).
TEST(OtherEncodersTiming, AScottieClockThatStartsOffIsMovedOntoItsPulsesInNoise) {
    const SstvMode mode = SstvMode::Scottie1;
    const sstv::RgbPicture sent = test::scene(mode);
    std::vector<float> audio = sstv::test::transmission_audio(mode, sent, RATE);
    const auto picture_start =
        static_cast<std::ptrdiff_t>(rx::samples_in(sstv::PREAMBLE_PS + sstv::VIS_HEADER_PS, RATE));
    audio.erase(audio.begin() + picture_start, audio.begin() + picture_start + 8 * RATE / 1000);
    sstv::test::add_white_noise(audio, RATE, 10.0);
    test::ReceiveChain chain(*ReceiveFrontEnd::create(RATE), false);
    const auto fed = chain.feed_all(audio);
    ASSERT_TRUE(fed.has_value()) << fed.error();
    ASSERT_TRUE(chain.decoder().has_value());
    EXPECT_EQ(chain.decoder()->state(), rx::DecoderState::complete());
    ASSERT_TRUE(chain.aligned_from_row().has_value());
    const double db = test::psnr(sent, chain.decoder()->picture());
    std::printf("Scottie 1 8 ms early at 10 dB: clock moved from row %llu, %.2f dB\n",
                static_cast<unsigned long long>(*chain.aligned_from_row()), db);
    EXPECT_LE(*chain.aligned_from_row(), 8u);
    EXPECT_GE(db, 33.0);
}

// Over black (1,500 Hz) the detectors' sync strength rises by little more than 0.1 for Martin's
// 4.9 ms pulses, and in a black bar it stays high long after each pulse. The pulses are still
// found and trusted from the demodulated frequency: the picture keeps its sync to the last line.
TEST(DarkPictures, MartinKeepsItsSyncOverBlack) {
    for (const std::size_t bar : {std::size_t{0}, std::size_t{100}}) {
        SCOPED_TRACE(bar);
        const SstvMode mode = SstvMode::Martin1;
        const sstv::RgbPicture sent = sstv::test::picture_for(mode, [&](std::size_t x, std::size_t) {
            return x < bar || bar == 0 ? sstv::Rgb{0, 0, 0} : sstv::Rgb{255, 255, 255};
        });
        test::ReceiveChain chain(*ReceiveFrontEnd::create(RATE), false);
        const auto fed = chain.feed_all(sstv::test::transmission_audio(mode, sent, RATE));
        ASSERT_TRUE(fed.has_value()) << fed.error();
        ASSERT_TRUE(chain.decoder().has_value());
        EXPECT_EQ(chain.decoder()->state(), rx::DecoderState::complete());
        EXPECT_GE(test::psnr(sent, chain.decoder()->picture()), 30.0);
    }
}

}  // namespace
}  // namespace tessaron::rx
