// The same picture received at the sound-card and recording rates as at 48 kHz: captures at other
// rates are converted to the rate the chain was tuned at, so the picture comes out as the 48 kHz one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dsp/rate_converter.hpp"
#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv_rx/session/testing/reception_record.hpp"
#include "sstv_rx/testing/picture_quality.hpp"

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

// The scene sent in `mode` at 48 kHz (white noise `snr_db` in 3 kHz, if any) and recorded at
// `rate`, band-limited as a sound card or a recording program does, through the whole receive
// session, slant correction off: the PSNR of its picture against the scene, or nothing with a test
// failure.
std::optional<double> received_psnr(SstvMode mode, std::uint32_t rate, std::optional<double> snr_db) {
    constexpr std::uint32_t SENT_RATE = 48000;
    const sstv::RgbPicture sent = test::scene(mode);
    std::vector<float> audio = sstv::test::transmission_audio(mode, sent, SENT_RATE);
    if (snr_db) {
        sstv::test::add_white_noise(audio, SENT_RATE, *snr_db);
    }
    if (rate != SENT_RATE) {
        auto recording = dsp::RateConverter::create(SENT_RATE, rate, SENT_RATE / 2.0);
        std::vector<float> recorded;
        recording->convert(audio, recorded);
        audio = std::move(recorded);
    }
    AudioTimeSettings settings;
    settings.rate = rate;
    settings.tail_samples = 25 * static_cast<std::size_t>(rate);
    settings.live_rasters = LiveRasters::Omitted;
    const testing::ReceptionRecord record = testing::record_reception(audio, settings);
    if (record.pictures.empty()) {
        ADD_FAILURE() << "no picture at " << rate << " Hz";
        return std::nullopt;
    }
    return testing::rgba_psnr(sent, record.pictures.front().picture.picture);
}

// Read at their own rates, 11,025 and 22,050 Hz recordings had come out 1 to 4 dB below 48 kHz in
// the fast modes, and this Robot 36 in noise 2.3 dB below at 11,025 Hz. (A clean 8,000 Hz
// recording cannot hold the sidebands above 4 kHz: its near perfect Scottie 1 reads some 6 dB lower.)
TEST(SampleRate, EveryRateGivesThePictureOf48kHz) {
    struct Case {
        SstvMode mode;
        std::optional<double> snr_db;
        std::uint32_t rate;
        double allowed_loss_db;
    };
    const Case cases[] = {
        {SstvMode::Scottie1, std::nullopt, 11025, 0.5}, {SstvMode::Scottie1, std::nullopt, 22050, 0.5},
        {SstvMode::Scottie1, std::nullopt, 96000, 0.5}, {SstvMode::Robot36, 20.0, 8000, 0.5},
        {SstvMode::Robot36, 20.0, 11025, 0.5},          {SstvMode::Robot36, 20.0, 22050, 0.5},
    };
    for (const Case& c : cases) {
        const std::optional<double> reference = received_psnr(c.mode, 48000, c.snr_db);
        const std::optional<double> other = received_psnr(c.mode, c.rate, c.snr_db);
        ASSERT_TRUE(reference && other) << c.rate;
        const std::string name(sstv::mode_spec(c.mode).name);
        std::printf("%-10s %6u Hz  %6.2f dB (48,000 Hz: %6.2f dB)\n", name.c_str(), c.rate, *other,
                    *reference);
        EXPECT_GE(*other, *reference - c.allowed_loss_db) << name << " at " << c.rate;
    }
}

}  // namespace
}  // namespace tessaron::rx
