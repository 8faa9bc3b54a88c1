// A mistuned receiver moves every tone of the signal: the receiver has to find the header and the
// sync pulses where they now lie and pull the decoded frequencies back, so that the picture comes
// out as tuned reception gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

constexpr std::uint32_t RATE = 22050;

struct Reception {
    std::optional<DetectionEvent> first_event;
    double afc_offset = 0.0;
    double db = 0.0;  // the whole picture
};

Reception receive(SstvMode mode, std::span<const float> audio) {
    ReceiveFrontEnd front_end = *ReceiveFrontEnd::create(RATE);
    front_end.set_mode_selection(ModeSelection::automatic());
    test::ReceiveChain chain(std::move(front_end), false);
    const auto fed = chain.feed_all(audio);
    EXPECT_TRUE(fed.has_value()) << fed.error();
    Reception reception;
    if (!chain.events().empty()) {
        reception.first_event = chain.events().front();
    }
    reception.afc_offset = chain.front_end().afc_offset();
    if (chain.decoder()) {
        reception.db = test::psnr(test::scene(mode), chain.decoder()->picture());
    }
    return reception;
}

class MistunedAudio : public ::testing::TestWithParam<SstvMode> {};

// The leader before the header shows how far the signal lies off: the detectors are tuned to it
// before the header is read, so even 100 Hz off the header names the mode, and the AFC starts
// from that offset, so the picture comes out as tuned from its first line: within 1 dB at 50 Hz
// and within 2.5 dB at 100 Hz, or above 39 and 37.5 dB, where that much is no longer visible.
// 100 Hz low, the tones of black and of the sync pulse lie where the discriminator's short Hilbert
// filter at 22,050 Hz is least even, which costs Robot 36 some 2.3 dB of its clean picture.
TEST_P(MistunedAudio, TheHeaderIsReadAndThePictureComesOutAsTuned) {
    const SstvMode mode = GetParam();
    const std::vector<float> audio = sstv::test::transmission_audio(mode, test::scene(mode), RATE);
    const Reception tuned = receive(mode, audio);
    for (const double offset_hz : {-100.0, -50.0, 50.0, 100.0}) {
        SCOPED_TRACE(offset_hz);
        const Reception mistuned = receive(mode, sstv::test::shift_frequency(audio, RATE, offset_hz));
        ASSERT_TRUE(mistuned.first_event.has_value()) << "no picture started";
        EXPECT_EQ(*mistuned.first_event, (DetectionEvent{DetectionKind::Vis, mode}));
        EXPECT_NEAR(mistuned.afc_offset, offset_hz, 3.0);
        std::printf("%-9s %+5.0f Hz  AFC offset %+7.2f Hz  %6.2f dB, tuned %6.2f dB\n",
                    std::string(sstv::mode_identifier(mode)).c_str(), offset_hz, mistuned.afc_offset,
                    mistuned.db, tuned.db);
        const double allowed_db = std::fabs(offset_hz) <= 50.0 ? 1.0 : 2.5;
        EXPECT_GE(mistuned.db, std::min(tuned.db, 40.0) - allowed_db);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, MistunedAudio, ::testing::ValuesIn(test::receivable_modes()),
                         [](const auto& case_info) {
                             return std::string(sstv::mode_identifier(case_info.param));
                         });

}  // namespace
}  // namespace tessaron::rx
