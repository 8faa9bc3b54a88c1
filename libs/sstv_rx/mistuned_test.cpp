// A mistuned receiver moves every tone of the signal: the AFC has to find the sync pulses where
// they now lie and pull the decoded frequencies back, so that once it has locked the picture comes
// out as tuned reception gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sstv/tx/budget.hpp"
#include "sstv/tx/header.hpp"
#include "sstv/tx/test_audio.hpp"
#include "sstv_rx/testing/picture_quality.hpp"
#include "sstv_rx/testing/receive_chain.hpp"

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

constexpr std::uint32_t RATE = 48000;

struct Mistuning {
    SstvMode mode;
    double offset_hz;
    // 100 Hz down, the header's 0 bits land on the sync detector and the header is not read; the
    // sync pulses still name the mode.
    DetectionKind started_by;
};

struct Reception {
    std::optional<DetectionEvent> first_event;
    double afc_offset = 0.0;
    double lower_half_db = 0.0;  // the offset grows in over the first fifteen sync pulses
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
        const sstv::RgbPicture sent = test::scene(mode);
        reception.lower_half_db = test::psnr(sent, chain.decoder()->picture(), {sent.height / 2, 0, 1});
    }
    return reception;
}

std::string case_name(const ::testing::TestParamInfo<Mistuning>& info) {
    const double hz = info.param.offset_hz;
    return std::string(sstv::mode_identifier(info.param.mode)) + (hz < 0 ? "Minus" : "Plus") +
           std::to_string(std::lround(std::fabs(hz)));
}

class MistunedAudio : public ::testing::TestWithParam<Mistuning> {};

TEST_P(MistunedAudio, TheAfcLocksAndThePictureComesOutAsTuned) {
    const auto [mode, offset_hz, started_by] = GetParam();
    const std::vector<float> tuned = sstv::test::transmission_audio(mode, test::scene(mode), RATE);
    const Reception mistuned = receive(mode, sstv::test::shift_frequency(tuned, RATE, offset_hz));
    ASSERT_TRUE(mistuned.first_event.has_value()) << "no picture started";
    EXPECT_EQ(*mistuned.first_event, (DetectionEvent{started_by, mode}));
    EXPECT_NEAR(mistuned.afc_offset, offset_hz, 3.0);
    std::printf("%-9s %+5.0f Hz  AFC offset %+7.2f Hz  lower half %6.2f dB\n",
                std::string(sstv::mode_identifier(mode)).c_str(), offset_hz, mistuned.afc_offset,
                mistuned.lower_half_db);
    if (started_by == DetectionKind::Vis) {
        EXPECT_GE(mistuned.lower_half_db, 30.0);
        return;
    }
    // Started from the sync pulses, the picture is placed as a tuned one without its header is.
    const std::uint64_t header = sstv::sample_position(sstv::PREAMBLE_PS + sstv::VIS_HEADER_PS, RATE);
    const Reception headless = receive(mode, std::span(tuned).subspan(header));
    std::printf("%-9s tuned, header cut off: lower half %6.2f dB\n",
                std::string(sstv::mode_identifier(mode)).c_str(), headless.lower_half_db);
    EXPECT_GE(mistuned.lower_half_db, headless.lower_half_db - 3.0);
}

INSTANTIATE_TEST_SUITE_P(Offsets, MistunedAudio,
                         ::testing::Values(Mistuning{SstvMode::Robot36, 50.0, DetectionKind::Vis},
                                           Mistuning{SstvMode::Martin1, 50.0, DetectionKind::Vis},
                                           Mistuning{SstvMode::Scottie1, -50.0, DetectionKind::Vis},
                                           Mistuning{SstvMode::Pd50, 50.0, DetectionKind::Vis},
                                           Mistuning{SstvMode::Martin1, -100.0, DetectionKind::SyncGuess},
                                           Mistuning{SstvMode::Pd50, -100.0, DetectionKind::SyncGuess}),
                         case_name);

}  // namespace
}  // namespace tessaron::rx
