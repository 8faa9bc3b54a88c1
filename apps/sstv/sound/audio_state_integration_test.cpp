/*
 * Checks that reception starts on real sound back ends, where the unit tests use a fake host. Two
 * tests start their own PulseAudio server and go through open_default_host, and the third sets up
 * a private ALSA configuration with no server running. Each hands start_audio_input a receive body
 * that writes into a ThreadRecord shared with the test, so the test sees what reached the receive
 * thread. Audio arrives on other threads, so the tests poll with a deadline instead of expecting a
 * result at once.
 */
#include "audio/default_host.hpp"
#include "audio/device_list.hpp"
#include "audio/open_playback.hpp"
#include "audio/testing/alsa_test_config.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "audio/testing/test_tone_feed.hpp"
#include "sound/audio_state.hpp"
#include "worker/receive/testing/recording_receive_body.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using audio::AudioDevice;
using audio::host::HostKind;

// Root mean square of the last `count` samples, so silence captured before the tone cannot pull
// the level down. `count` must be above zero and no larger than the vector: the start index is an
// unsigned subtraction and would wrap. A sine of amplitude 0.5 gives about 0.35.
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
    // The host moves into the state here, so later look-ups go through `state.host`. The empty
    // settings name no device, which leaves the choice to the host's default or the first listed
    // one.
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

    // Playback goes to the sink whose monitor is being captured, so the tone comes back through
    // the server as input.
    auto opened = audio::open_playback(*state.host, *state.selected_output);
    ASSERT_TRUE(opened) << to_string(opened.error());
    audio::host::testing::TestToneFeed tone_feed(opened->writer, 1'900.0, 0.5);
    // Filled once before play, so the stream has tone to start with; the loop below tops it up as
    // playback drains it.
    tone_feed.fill();
    opened->stream.state().active = true;
    ASSERT_TRUE(opened->stream.play());

    // The time only bounds a wait that ends long before on a working server.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // A tenth of a second at 48,000 samples per second.
    const std::size_t window = 4'800;
    bool heard = false;
    while (!heard && std::chrono::steady_clock::now() < deadline) {
        tone_feed.fill();
        const std::vector<float> samples = record->samples_seen();
        // The size check has to come first, because rms_of_newest needs at least `window` samples.
        heard = samples.size() >= window && rms_of_newest(samples, window) > 0.2;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(heard) << "the receive thread got " << record->samples_seen().size() << " samples";
    // The receive thread is still running at this point, so the record's fields are read under its
    // mutex.
    std::lock_guard guard(record->mutex);
    EXPECT_EQ(record->thread_name, "tessaron-sstv-receive");
    EXPECT_EQ(record->sample_rate, 48'000u);
}

// The sound server restarts under a running reception: the capture is lost, and the device-lost
// dialog's Retry (fresh lists, the lost device again, a new capture) finds the new server.
TEST(AudioStartIntegration, AfterTheSoundServerRestartsRetryCapturesAgain) {
    audio::host::testing::PulseTestServer server;
    const auto failure = server.start();
    ASSERT_FALSE(failure) << *failure;
    auto host = audio::host::open_default_host();
    ASSERT_TRUE(host) << audio::host::to_string(host.error()) << "\n" << server.log();
    auto record = std::make_shared<testing::ThreadRecord>();
    AudioState state = start_audio_input(std::move(*host), {}, std::nullopt, testing::recording_body(record));
    ASSERT_TRUE(state.capture);

    server.kill_server();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::optional<audio::DeviceLost> lost;
    while (!lost && std::chrono::steady_clock::now() < deadline) {
        // The loss is noticed some time after the kill, so it is polled for.
        lost = audio::take_device_lost(*state.capture->device_lost);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(lost) << "the capture stream never failed";
    // The thread is joined before its stream goes, the same order the state's destructor keeps.
    // stop_receive_thread leaves the capture alone, hence the separate reset.
    stop_receive_thread(state);
    state.capture.reset();
    state.lost_input = state.selected_input;
    // The server is gone: nothing can be listed, and the lists stay as they were.
    refresh_audio_devices(state);
    // Confirms that the refresh above really ran against a host that cannot list.
    EXPECT_FALSE(audio::list_input_devices(*state.host));

    const auto restarted = server.restart();
    ASSERT_FALSE(restarted) << *restarted;
    refresh_audio_devices(state);
    reselect_lost_devices(state);
    ASSERT_TRUE(state.selected_input);
    // A copy, so that the argument does not refer into the state start_reception is changing.
    const AudioDevice input = *state.selected_input;
    start_reception(state, input);
    ASSERT_FALSE(state.last_error) << to_string(*state.last_error);
    EXPECT_TRUE(state.capture);
    // Both receive threads write to the same record, so its size does not start again at zero. The
    // old thread is already joined, so growth beyond this count comes from the new one.
    const std::size_t before = record->samples_seen().size();
    bool flowing = false;
    // `deadline` was set at the kill, so this wait ends 40 seconds after the kill however long the
    // first loop took.
    while (!flowing && std::chrono::steady_clock::now() < deadline + 20s) {
        flowing = record->samples_seen().size() > before + 4'800;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(flowing) << "no samples from the new server";
}

// Without a sound server or a sound card, ALSA's null PCM is all there is to capture from. It has
// no clock, so reading it would run two threads flat out: no input is chosen and nothing runs.
TEST(AudioStartIntegration, WithoutAServerOrACardNoInputIsChosenAndNothingRuns) {
    const audio::host::testing::PrivateAlsa alsa;
    ASSERT_FALSE(alsa.folder().empty());
    auto host = audio::host::open_default_host();
    ASSERT_TRUE(host) << audio::host::to_string(host.error());
    ASSERT_EQ((*host)->kind(), HostKind::Alsa);
    auto record = std::make_shared<testing::ThreadRecord>();
    const AudioState state =
        start_audio_input(std::move(*host), {}, std::nullopt, testing::recording_body(record));
    const auto is_null = [](const AudioDevice& device) { return device.id == "null"; };
    // The null PCM is still listed; a missing clock matters when a device is selected, not when
    // the list is built.
    ASSERT_TRUE(std::ranges::any_of(state.inputs, is_null));
    // A machine with a sound card lists it beside null; that one is taken then.
    const bool card = std::ranges::any_of(state.inputs, &AudioDevice::has_clock);
    if (state.selected_input) {
        EXPECT_TRUE(state.selected_input->has_clock) << state.selected_input->label;
    }
    if (state.selected_output) {
        EXPECT_TRUE(state.selected_output->has_clock) << state.selected_output->label;
    }
    // The outcome depends on the machine: with a clocked input all three are present, without one
    // all three are absent.
    EXPECT_EQ(state.selected_input.has_value(), card);
    EXPECT_EQ(state.capture.has_value(), card);
    EXPECT_EQ(state.receiver.has_value(), card);
}

}  // namespace
}  // namespace tessaron::app
