// Reception end to end through a real PulseAudio server: the picture worker plays a picture into
// the null sink, and the receive thread started on the sink's monitor hands it out.
#include "audio/default_host.hpp"
#include "audio/open_playback.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "sound/audio_state.hpp"
#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/testing/test_pictures.hpp"
#include "sstv_rx/session/testing/reception_record.hpp"
#include "worker/transmit/testing/worker_test_support.hpp"
#include "worker/transmit/transmit_spawn.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using sstv::SstvMode;

struct Heard {
    std::optional<rx::ReceivedPicture> picture;
    std::vector<std::string> call_signs;
    std::vector<std::string> extensions;
    std::uint64_t lost_samples = 0;
    std::vector<std::string> errors;
    std::vector<rx::ReceiveState> states;  // each change
    std::uint64_t underruns = 0;           // of the playback stream
    std::uint64_t server_underruns = 0;    // silences the server played for the playback stream

    std::string earlier_attempts;  // what the attempts before this one saw

    // The machine starved a stream, so what went through the server is not what was sent.
    bool disturbed() const { return lost_samples > 0 || underruns > 0 || server_underruns > 0; }
};

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    out << "lost samples " << heard.lost_samples << ", playback underruns " << heard.underruns
        << ", server underruns " << heard.server_underruns << ", states";
    for (const rx::ReceiveState& state : heard.states) {
        out << " " << static_cast<int>(state.tag) << "/" << state.rows;
    }
    if (!heard.earlier_attempts.empty()) {
        out << "; before:" << heard.earlier_attempts;
    }
    return out;
}

// Through the sound server a picture comes out as it does from a recording of the same signal:
// the column picture at 36.7 dB in Robot 36 and 47.6 dB in Martin 1. A silence the server plays
// when it finds the playback stream empty shifts the rest of the picture, and one longer than a
// quarter line stops it by loss of sync; such an attempt is sent again. When every attempt was
// disturbed, the picture that came out is only held to be recognisable.
double live_psnr(const Heard& heard) {
    if (heard.disturbed()) {
        return 20.0;
    }
    return heard.picture->mode == sstv::SstvMode::Robot36 ? 35.0 : 45.0;
}

// The server's words when the playback stream ran dry and it played silence in its place.
constexpr std::string_view SERVER_UNDERRUN = "Implicit underrun of 'Tessaron SSTV playback'";

class ReceiveLiveIntegration : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto failure = server.start(true);
        ASSERT_FALSE(failure) << *failure;
        auto host = audio::host::open_default_host();
        ASSERT_TRUE(host) << audio::host::to_string(host.error()) << "\n" << server.log();
        state.emplace(start_audio_input(std::move(*host), {}, std::nullopt, receive_thread_main));
        ASSERT_FALSE(state->last_error) << to_string(*state->last_error);
        ASSERT_TRUE(state->selected_input);
        EXPECT_EQ(state->selected_input->label, "Monitor of Tessaron Test Sink");
        ASSERT_TRUE(state->receiver && state->receiver->has_thread());
    }

    // Plays the picture into the sink and listens until it is handed out with everything that
    // follows it, or until well after it should have been.
    // A transmission the machine disturbed (a starved stream on either side) is sent again, up to
    // three times in all. The previous attempt's picture is handed out once more when the next one
    // starts; it is not the one looked for.
    Heard transmit(SstvMode mode, const sstv::RgbPicture& picture, const std::optional<FskIdChoice>& fsk) {
        constexpr int ATTEMPTS = 3;
        std::string earlier_attempts;
        std::optional<std::string> earlier_picture;
        for (int attempt = 1;; ++attempt) {
            Heard heard = transmit_once(mode, picture, fsk, earlier_picture);
            if (!heard.disturbed() || attempt == ATTEMPTS) {
                heard.earlier_attempts = earlier_attempts;
                return heard;
            }
            std::ostringstream seen;
            seen << " [" << heard << "]";
            earlier_attempts += seen.str();
            if (heard.picture) {
                earlier_picture = heard.picture->timestamp;
            }
        }
    }

    Heard transmit_once(SstvMode mode, const sstv::RgbPicture& picture, std::optional<FskIdChoice> fsk,
                        const std::optional<std::string>& earlier_picture) {
        Heard heard;
        std::optional<std::uint64_t> lost_before;
        auto opened = audio::open_playback(*state->host, *state->selected_output);
        EXPECT_TRUE(opened) << audio::to_string(opened.error());
        if (!opened) {
            return heard;
        }
        test::Shared shared;
        const bool with_extension = fsk && fsk->extension;
        auto sending =
            spawn_picture_worker(TransmitJob{.status = shared.status,
                                             .stop = shared.stop,
                                             .writer = std::move(opened->writer),
                                             .frame = std::make_shared<const sstv::RgbPicture>(picture),
                                             .gain = std::make_shared<base::AtomicFloat>(0.25f),
                                             .mode = mode,
                                             .fskid = std::move(fsk)});
        EXPECT_TRUE(sending) << to_string(sending.error());
        EXPECT_TRUE(test::eventually([&] { return shared.snapshot().phase == TransmitPhase::Sounding; }));
        const std::size_t server_underruns_before = server.log_lines_with(SERVER_UNDERRUN);
        opened->stream.state().active.store(true);
        EXPECT_TRUE(opened->stream.play());

        const auto seconds =
            std::chrono::duration<double>(std::chrono::nanoseconds(sstv::picture_duration_ps(mode) / 1000));
        const auto deadline = std::chrono::steady_clock::now() + seconds + 20s;
        std::optional<std::chrono::steady_clock::time_point> settled;
        while (std::chrono::steady_clock::now() < deadline &&
               !(settled && std::chrono::steady_clock::now() > *settled)) {
            auto taken = rx::take_receive_snapshot(state->receiver->slot());
            if (!taken) {
                heard.errors.push_back(to_string(taken.error()));
                break;
            }
            if (*taken) {
                rx::ReceiveSnapshot& snapshot = **taken;
                if (snapshot.error) {
                    heard.errors.push_back(to_string(*snapshot.error));
                }
                if (snapshot.picture && !heard.picture && snapshot.picture->timestamp != earlier_picture) {
                    heard.picture = std::move(snapshot.picture);
                    // The extension follows the call sign by a fraction of a second.
                    settled = std::chrono::steady_clock::now() + (with_extension ? 3s : 0s);
                }
                if (heard.states.empty() || heard.states.back() != snapshot.state) {
                    heard.states.push_back(snapshot.state);
                }
                heard.call_signs = snapshot.call_signs;
                heard.extensions = snapshot.extensions;
                lost_before = lost_before.value_or(snapshot.lost_samples);
                heard.lost_samples = snapshot.lost_samples - *lost_before;
            }
            std::this_thread::sleep_for(20ms);
        }
        heard.underruns = opened->stream.state().underrun.load();
        heard.server_underruns = server.log_lines_with(SERVER_UNDERRUN) - server_underruns_before;
        return heard;
    }

    audio::host::testing::PulseTestServer server;
    std::optional<AudioState> state;
};

TEST_F(ReceiveLiveIntegration, ARobot36PictureWithItsFskIdComesOutOfTheReceiveThread) {
    const sstv::RgbPicture sent = rx::testing::column_colour_picture(SstvMode::Robot36);
    const Heard heard =
        transmit(SstvMode::Robot36, sent,
                 FskIdChoice{*fskid::FskIdValue::parse("JA1ABC"), fskid::FskIdExtension::from_text("007")});

    EXPECT_TRUE(heard.errors.empty()) << heard.errors.front();
    ASSERT_TRUE(heard.picture) << heard;
    EXPECT_EQ(heard.picture->mode, SstvMode::Robot36);
    EXPECT_GE(rx::testing::rgba_psnr(sent, heard.picture->picture), live_psnr(heard)) << heard;
    EXPECT_EQ(heard.picture->fsk_ids, std::vector<std::string>{"JA1ABC"});
    EXPECT_EQ(heard.call_signs, std::vector<std::string>{"JA1ABC"});
    EXPECT_EQ(heard.extensions, std::vector<std::string>{"007"});
}

// An RGB line scan, unlike Robot 36's, and the wait for an FSK ID that never comes; Martin 2 is
// the shortest Martin mode.
TEST_F(ReceiveLiveIntegration, AMartin2PictureWithoutFskIdComesOutAfterItsWait) {
    const sstv::RgbPicture sent = rx::testing::column_colour_picture(SstvMode::Martin2);
    const Heard heard = transmit(SstvMode::Martin2, sent, std::nullopt);

    EXPECT_TRUE(heard.errors.empty()) << heard.errors.front();
    ASSERT_TRUE(heard.picture) << heard;
    EXPECT_EQ(heard.picture->mode, SstvMode::Martin2);
    EXPECT_GE(rx::testing::rgba_psnr(sent, heard.picture->picture), live_psnr(heard)) << heard;
    EXPECT_TRUE(heard.picture->fsk_ids.empty());
}

}  // namespace
}  // namespace tessaron::app
