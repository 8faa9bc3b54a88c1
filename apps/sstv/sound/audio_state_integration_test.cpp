#include "audio/host/default_host.hpp"
#include "audio/open_playback.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "audio/testing/test_tone_feed.hpp"
#include "sound/audio_state.hpp"
#include "worker/receive/recording_receive_body.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using audio::AudioDevice;
using audio::host::HostKind;

double rms_of_newest(const std::vector<float>& samples, std::size_t count) {
    double sum = 0.0;
    for (std::size_t k = samples.size() - count; k < samples.size(); ++k) {
        sum += static_cast<double>(samples[k]) * samples[k];
    }
    return std::sqrt(sum / static_cast<double>(count));
}

TEST(AudioStartIntegration, TheNullSinksMonitorIsTheInputAndWhatIsPlayedReachesTheReceiveThread) {
    audio::host::testing::PulseTestServer server;
    const auto failure = server.start();
    ASSERT_FALSE(failure) << *failure;
    auto host = audio::host::open_default_host();
    ASSERT_TRUE(host) << audio::host::to_string(host.error()) << "\n" << server.log();
    ASSERT_EQ((*host)->kind(), HostKind::PulseAudio);

    auto record = std::make_shared<testing::ThreadRecord>();
    AudioState state = start_audio_input(std::move(*host), {}, std::nullopt, testing::recording_body(record));
    ASSERT_FALSE(state.last_error) << to_string(*state.last_error);
    EXPECT_EQ(state.selected_input,
              (AudioDevice{"Monitor of Tessaron Test Sink", "tessaron_test.monitor", HostKind::PulseAudio}));
    EXPECT_EQ(state.selected_output,
              (AudioDevice{"Tessaron Test Sink", "tessaron_test", HostKind::PulseAudio}));
    ASSERT_TRUE(state.capture);
    ASSERT_TRUE(state.receiver);
    EXPECT_TRUE(state.receiver->has_thread());
    EXPECT_EQ(state.capture->sample_rate, 48'000u);

    auto opened = audio::open_playback(*state.host, *state.selected_output);
    ASSERT_TRUE(opened) << to_string(opened.error());
    audio::host::testing::TestToneFeed tone_feed(opened->writer, 1'900.0, 0.5);
    tone_feed.fill();
    opened->stream.state().active = true;
    ASSERT_TRUE(opened->stream.play());

    // The time only bounds a wait that ends long before on a working server.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const std::size_t window = 4'800;
    bool heard = false;
    while (!heard && std::chrono::steady_clock::now() < deadline) {
        tone_feed.fill();
        const std::vector<float> samples = record->samples_seen();
        heard = samples.size() >= window && rms_of_newest(samples, window) > 0.2;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(heard) << "the receive thread got " << record->samples_seen().size() << " samples";
    std::lock_guard guard(record->mutex);
    EXPECT_EQ(record->thread_name, "tessaron-sstv-receive");
    EXPECT_EQ(record->sample_rate, 48'000u);
}

}  // namespace
}  // namespace tessaron::app
