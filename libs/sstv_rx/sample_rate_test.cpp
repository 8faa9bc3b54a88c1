// The same picture received at the low sound-card rates as at 48 kHz: the noise is read the same at
// every rate, so the pixels are averaged and the rows filtered as at 48 kHz, and the picture comes
// out as close to the one sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv_rx/testing/picture_quality.hpp"
#include "sstv_rx/testing/receive_chain.hpp"

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

constexpr SstvMode MODE = SstvMode::Robot36;
// Measured: 0.7 dB at 11,025 and at 22,050 Hz and 20 dB SNR, 0.2 dB and none at 10 dB. It was 5 dB
// at 11,025 Hz and 20 dB, where the noise gauge left the noise unfiltered.
constexpr double ALLOWED_LOSS_DB = 1.0;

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

class LowRate : public ::testing::TestWithParam<std::tuple<std::uint32_t, double>> {};

TEST_P(LowRate, GivesThePictureOf48kHzInNoise) {
    const auto [rate, snr_db] = GetParam();
    const std::optional<double> reference = received_psnr(48000, snr_db);
    const std::optional<double> low = received_psnr(rate, snr_db);
    ASSERT_TRUE(reference && low);
    std::printf("%6u Hz  SNR %4.1f dB  %6.2f dB (48,000 Hz: %6.2f dB)\n", rate, snr_db, *low, *reference);
    EXPECT_GE(*low, *reference - ALLOWED_LOSS_DB);
}

INSTANTIATE_TEST_SUITE_P(RatesAndNoise, LowRate,
                         ::testing::Combine(::testing::Values(11025u, 22050u), ::testing::Values(20.0, 10.0)),
                         [](const auto& case_info) {
                             return std::to_string(std::get<0>(case_info.param)) + "HzSnr" +
                                    std::to_string(static_cast<int>(std::get<1>(case_info.param)));
                         });

}  // namespace
}  // namespace tessaron::rx
