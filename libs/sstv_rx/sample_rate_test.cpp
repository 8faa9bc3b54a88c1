// The same picture received in noise at the low sound-card rates as at 48 kHz: the noise gauge
// reads the noise alike at every rate, so the picture comes out near the 48 kHz one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv_rx/testing/picture_quality.hpp"
#include "sstv_rx/testing/receive_chain.hpp"

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

constexpr SstvMode MODE = SstvMode::Robot36;
constexpr double SNR_DB = 20.0;

// The scene sent at `rate` with white noise `snr_db` in 3 kHz, received with slant correction off:
// its PSNR against the scene, or nothing with a test failure.
std::optional<double> received_psnr(std::uint32_t rate, double snr_db) {
    const sstv::RgbPicture sent = test::scene(MODE);
    std::vector<float> audio = sstv::test::transmission_audio(MODE, sent, rate);
    sstv::test::add_white_noise(audio, rate, snr_db);
    test::ReceiveChain chain(*ReceiveFrontEnd::create(rate), false);
    const auto fed = chain.feed_all(audio);
    EXPECT_TRUE(fed.has_value()) << fed.error();
    if (!chain.decoder()) {
        ADD_FAILURE() << "no picture at " << rate << " Hz";
        return std::nullopt;
    }
    return test::psnr(sent, chain.decoder()->picture());
}

// At 20 dB SNR the noise gauge left 11,025 and 22,050 Hz unfiltered: 5.0 and 3.1 dB below 48 kHz.
// Measured since: 2.3 and 0.1 dB.
TEST(LowRate, GivesNearlyThePictureOf48kHzInNoise) {
    struct Case {
        std::uint32_t rate;
        double allowed_loss_db;
    };
    const std::optional<double> reference = received_psnr(48000, SNR_DB);
    ASSERT_TRUE(reference);
    for (const Case c : {Case{11025, 3.0}, Case{22050, 0.5}}) {
        const std::optional<double> low = received_psnr(c.rate, SNR_DB);
        ASSERT_TRUE(low) << c.rate;
        std::printf("%6u Hz  %6.2f dB (48,000 Hz: %6.2f dB)\n", c.rate, *low, *reference);
        EXPECT_GE(*low, *reference - c.allowed_loss_db) << c.rate;
    }
}

}  // namespace
}  // namespace tessaron::rx
