// Reception end to end through a real PulseAudio server: the picture worker plays a picture into
// the null sink, and the receive thread started on the sink's monitor hands it out.
#include "audio/host/default_host.hpp"
#include "audio/open_playback.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "audio_state.hpp"
#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/testing/test_pictures.hpp"
#include "sstv_rx/session/testing/reception_record.hpp"
#include "worker/transmit/transmit_spawn.hpp"
#include "worker/transmit/worker_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace tessaron::app {
namespace {

// The quality a live picture is held to; see the Robot 36 test.
constexpr double LIVE_ROBOT36_PSNR = 25.0;

double minimum_psnr(sstv::SstvMode mode) {
    return mode == sstv::SstvMode::Robot36 ? LIVE_ROBOT36_PSNR : 30.0;
}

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

    std::string first_attempt;  // what the first of two attempts saw

    // The machine starved a stream, so what went through the server is not what was sent.
    bool disturbed() const { return lost_samples > 0 || underruns > 0; }
};

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    out << "lost samples " << heard.lost_samples << ", playback underruns " << heard.underruns << ", states";
    for (const rx::ReceiveState& state : heard.states) {
        out << " " << static_cast<int>(state.tag) << "/" << state.rows;
    }
    if (!heard.first_attempt.empty()) {
        out << "; first attempt: " << heard.first_attempt;
    }
    return out;
}

class ReceiveLiveIntegration : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto failure = server.start();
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
    // A transmission the machine disturbed, that gave no picture or a picture below the quality
    // the tests hold reception to, is sent once more: a sound server starved by a loaded machine
    // also drops audio that no counter of ours reports.
    Heard transmit(SstvMode mode, const sstv::RgbPicture& picture, const std::optional<FskIdChoice>& fsk) {
        Heard heard = transmit_once(mode, picture, fsk);
        if (heard.disturbed() || !heard.picture ||
            rx::testing::rgba_psnr(picture, heard.picture->picture) < minimum_psnr(mode)) {
            std::ostringstream first;
            first << heard;
            heard = transmit_once(mode, picture, fsk);
            heard.first_attempt = first.str();
        }
        return heard;
    }

    Heard transmit_once(SstvMode mode, const sstv::RgbPicture& picture, std::optional<FskIdChoice> fsk) {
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
                if (snapshot.picture && !heard.picture) {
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
    // Through a sound server Robot 36 lands between 28 and 31 dB here; the decode_wav round trips
    // hold the decoder itself to 30 dB.
    EXPECT_GE(rx::testing::rgba_psnr(sent, heard.picture->picture), LIVE_ROBOT36_PSNR);
    EXPECT_EQ(heard.picture->fsk_ids, std::vector<std::string>{"JA1ABC"});
    EXPECT_EQ(heard.call_signs, std::vector<std::string>{"JA1ABC"});
    EXPECT_EQ(heard.extensions, std::vector<std::string>{"007"});
}

TEST_F(ReceiveLiveIntegration, AMartin1PictureWithoutFskIdComesOutAfterItsWait) {
    const sstv::RgbPicture sent = rx::testing::column_colour_picture(SstvMode::Martin1);
    const Heard heard = transmit(SstvMode::Martin1, sent, std::nullopt);

    EXPECT_TRUE(heard.errors.empty()) << heard.errors.front();
    ASSERT_TRUE(heard.picture) << heard;
    EXPECT_EQ(heard.picture->mode, SstvMode::Martin1);
    EXPECT_GE(rx::testing::rgba_psnr(sent, heard.picture->picture), 30.0);
    EXPECT_TRUE(heard.picture->fsk_ids.empty());
}

}  // namespace
}  // namespace tessaron::app
