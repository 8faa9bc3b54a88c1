// Every receivable mode from the encoder's clean 48 kHz audio through the whole receive chain,
// with slant correction off and on: the right mode from the VIS header and the whole picture
// within 30 dB PSNR of the one sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv_rx/testing/picture_quality.hpp"
#include "sstv_rx/testing/receivable_modes.hpp"
#include "sstv_rx/testing/receive_chain.hpp"

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

constexpr std::uint32_t RATE = 48000;

class EncoderRoundTrip : public ::testing::TestWithParam<SstvMode> {};

TEST_P(EncoderRoundTrip, DecodesTheWholePictureWithinThirtyDecibels) {
    const SstvMode mode = GetParam();
    const sstv::RgbPicture sent = test::scene(mode);
    std::vector<float> audio = sstv::test::transmission_audio(mode, sent, RATE);
    audio.resize(audio.size() + RATE, 0.0f);  // a second of silence lets the rebuild's tail arrive
    for (const bool slant : {false, true}) {
        SCOPED_TRACE(slant ? "slant correction on" : "slant correction off");
        test::ReceiveChain chain(*ReceiveFrontEnd::create(RATE), slant);
        const auto fed = chain.feed_all(audio);
        ASSERT_TRUE(fed.has_value()) << fed.error();
        ASSERT_EQ(chain.events(), std::vector<DetectionEvent>{(DetectionEvent{DetectionKind::Vis, mode})});
        ASSERT_TRUE(chain.decoder().has_value());
        EXPECT_EQ(chain.decoder()->state(), rx::DecoderState::complete());
        if (slant) {
            ASSERT_TRUE(chain.refined().has_value());
            EXPECT_TRUE(chain.refined()->has_value()) << chain.refined()->error();
        }
        const double whole = test::psnr(sent, chain.decoder()->picture());
        std::printf("%-10s slant %-3s %6.2f dB\n", std::string(sstv::mode_identifier(mode)).c_str(),
                    slant ? "on" : "off", whole);
        EXPECT_GE(whole, 30.0);
    }
}

INSTANTIATE_TEST_SUITE_P(ReceivableModes, EncoderRoundTrip, ::testing::ValuesIn(test::receivable_modes()),
                         [](const auto& case_info) {
                             return std::string(sstv::mode_identifier(case_info.param));
                         });

}  // namespace
}  // namespace tessaron::rx
