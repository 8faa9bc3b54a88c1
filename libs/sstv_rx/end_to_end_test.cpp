// Encoder audio through the whole receive chain — front end, line decoder, sync tracker — at
// 48 kHz, clean and at 10 dB SNR in 3 kHz, compared with the picture that was sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "sstv/tx/test_audio.hpp"
#include "sstv/tx/test_support.hpp"
#include "sstv_rx/testing/receive_chain.hpp"

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

constexpr std::uint32_t RATE = 48000;

// A photograph-like picture: colour ramps across and down with a gentle diagonal wave, scaled to
// the mode's size.
sstv::RgbPicture scene(SstvMode mode) {
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    return sstv::test::picture_for(mode, [&](std::size_t x, std::size_t y) {
        const double u = static_cast<double>(x) / spec.width;
        const double v = static_cast<double>(y) / spec.height;
        const double wave = std::sin(2.0 * std::numbers::pi * (3.3 * u + 2.1 * v));
        return sstv::Rgb{static_cast<std::uint8_t>(70 + 100 * u + 30 * wave),
                         static_cast<std::uint8_t>(40 + 180 * v),
                         static_cast<std::uint8_t>(200 - 80 * u - 25 * wave)};
    });
}

struct Region {
    std::size_t first_row = 0;
    std::size_t last_columns_left_out = 0;
    std::size_t block = 1;  // compare means of block × block squares
};

// PSNR over RGB of the rows from `first_row` on, the comparison made between block means.
double psnr(const sstv::RgbPicture& sent, const sstv::RgbPicture& received, const Region& region) {
    double squares = 0.0;
    std::size_t count = 0;
    const std::size_t b = region.block;
    for (std::size_t y = region.first_row; y + b <= sent.height; y += b) {
        for (std::size_t x = 0; x + b + region.last_columns_left_out <= sent.width; x += b) {
            for (std::size_t c = 0; c < 3; ++c) {
                double difference = 0.0;
                for (std::size_t dy = 0; dy < b; ++dy) {
                    for (std::size_t dx = 0; dx < b; ++dx) {
                        difference += static_cast<double>(sent.at(x + dx, y + dy)[c]) -
                                      static_cast<double>(received.at(x + dx, y + dy)[c]);
                    }
                }
                difference /= static_cast<double>(b * b);
                squares += difference * difference;
                ++count;
            }
        }
    }
    return 10.0 * std::log10(255.0 * 255.0 / std::max(squares / static_cast<double>(count), 1e-9));
}

struct Decoded {
    sstv::RgbPicture sent;
    sstv::RgbPicture received;
    std::size_t aligned_from_row = 0;
};

Decoded decode(SstvMode mode, std::optional<double> snr_db) {
    Decoded decoded{scene(mode), {}, 0};
    std::vector<float> audio = sstv::test::transmission_audio(mode, decoded.sent, RATE);
    if (snr_db) {
        sstv::test::add_white_noise(audio, RATE, *snr_db);
    }
    test::ReceiveChain chain(*ReceiveFrontEnd::create(RATE), false);
    const auto fed = chain.feed_all(audio);
    EXPECT_TRUE(fed.has_value()) << fed.error();
    EXPECT_EQ(chain.events(), std::vector<DetectionEvent>{(DetectionEvent{DetectionKind::Vis, mode})});
    if (!chain.decoder()) {
        ADD_FAILURE() << "no picture started";
        return decoded;
    }
    EXPECT_EQ(chain.decoder()->state(), sstv::DecoderState::complete());
    decoded.received = chain.decoder()->picture();
    // The clock placed at the end of the VIS header stands a few milliseconds late, as the header
    // is read through the detectors' smoothing; the tracker moves it onto the pulses after three lines.
    EXPECT_TRUE(chain.aligned_from_row().has_value());
    decoded.aligned_from_row = static_cast<std::size_t>(chain.aligned_from_row().value_or(0));
    return decoded;
}

void print_figure(SstvMode mode, const char* what, double db) {
    std::printf("%-9s %-42s %6.2f dB\n", std::string(sstv::mode_identifier(mode)).c_str(), what, db);
}

class CleanAudio : public testing::TestWithParam<SstvMode> {};

TEST_P(CleanAudio, DecodesWithAPsnrOfThirtyDecibels) {
    const SstvMode mode = GetParam();
    const Decoded d = decode(mode, std::nullopt);
    if (d.received.pixels.empty()) {
        return;
    }
    EXPECT_LE(d.aligned_from_row, 12u);
    const double whole = psnr(d.sent, d.received, {});
    const double aligned = psnr(d.sent, d.received, {d.aligned_from_row, 0, 1});
    // The step from the last pixel into the next line's sync is smeared over about 0.5 ms by the
    // band-pass and the FM low-pass: four of Robot 36's 0.14 ms chroma pixels.
    const std::size_t edge = sstv::mode_spec(mode).width / 50;
    const double inside = psnr(d.sent, d.received, {d.aligned_from_row, edge, 1});
    print_figure(mode, "clean, whole picture", whole);
    print_figure(mode, "clean, rows after the alignment", aligned);
    print_figure(mode, "clean, aligned rows, last 2 % columns out", inside);
    EXPECT_GE(inside, 30.0);
    if (mode != SstvMode::Robot36) {
        EXPECT_GE(whole, 30.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CleanAudio,
                         testing::Values(SstvMode::Martin1, SstvMode::Scottie1, SstvMode::Robot36,
                                         SstvMode::Pd120),
                         [](const auto& info) { return std::string(sstv::mode_identifier(info.param)); });

class NoisyAudio : public testing::TestWithParam<SstvMode> {};

// 10 dB SNR in 3 kHz: every pixel is grainy, but the picture comes through; its 8 × 8 block
// means stay within 20 dB PSNR of the original.
TEST_P(NoisyAudio, StillDecodesARecognisablePicture) {
    const SstvMode mode = GetParam();
    const Decoded d = decode(mode, 10.0);
    if (d.received.pixels.empty()) {
        return;
    }
    const double pixels = psnr(d.sent, d.received, {d.aligned_from_row, 0, 1});
    const double blocks = psnr(d.sent, d.received, {d.aligned_from_row, 0, 8});
    print_figure(mode, "10 dB SNR, aligned rows", pixels);
    print_figure(mode, "10 dB SNR, aligned rows, 8 x 8 block means", blocks);
    EXPECT_GE(blocks, 20.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, NoisyAudio,
                         testing::Values(SstvMode::Martin1, SstvMode::Scottie1, SstvMode::Robot36,
                                         SstvMode::Pd120),
                         [](const auto& info) { return std::string(sstv::mode_identifier(info.param)); });

}  // namespace
}  // namespace tessaron::rx
