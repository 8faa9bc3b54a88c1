/*
 * Tests open_output_stream against a fake host with a single output device. Stale values are
 * planted in the TransmitOutput and the error text first, so a test can tell what a successful
 * open resets from what a failed one leaves alone. The opened stream is not played in any test.
 * The rig tests run no worker: they read the command channel themselves to see what was sent.
 */
#include "sound/output_stream.hpp"

#include "audio/testing/fake_host.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessaron::app {
namespace {

using audio::host::SampleFormat;

// `selected` carries the id of the one device on the host, so open() succeeds unless a test
// changes either. `last_error` starts with a text, which makes both clearing and replacing it
// visible. `output` lasts across calls, so a second open() meets the first one's stream.
struct OpenOutputStreamTest : ::testing::Test {
    OpenOutputStreamTest() {
        audio::host::FakeDeviceSpec sink;
        sink.id = "sink.usb";
        sink.name = "USB Audio";
        sink.output = {true, audio::host::StreamConfig{2, 48'000, SampleFormat::F32}, {}};
        host.state().devices.push_back(sink);
    }

    std::optional<audio::PlaybackWriter> open(float volume = 0.5f, RigHandle* rig = nullptr) {
        return open_output_stream(output, host, selected, volume, rig, last_error);
    }

    audio::host::FakeHost host;
    std::optional<audio::AudioDevice> selected =
        audio::AudioDevice{"USB Audio", "sink.usb", audio::host::HostKind::PulseAudio};
    TransmitOutput output;
    std::optional<std::string> last_error = "composition failed";
};

TEST_F(OpenOutputStreamTest, WithoutAnOutputDeviceOnlyTheStatusBarChanges) {
    selected.reset();
    EXPECT_FALSE(open());
    EXPECT_EQ(last_error, "no output device is selected");
    EXPECT_FALSE(output.output_stream);
    // The missing selection is caught before the host is asked for anything.
    EXPECT_TRUE(host.state().streams.empty());
    EXPECT_EQ(output.transmit_status.phase, TransmitPhase::Idle);
}

TEST_F(OpenOutputStreamTest, ADeviceNoLongerOnTheHostIsNamedByItsLabel) {
    // The id is not on the host, so the look-up fails, and the message carries the label, which is
    // what the user knows the device by.
    selected = audio::AudioDevice{"Headset #2", "sink.gone", audio::host::HostKind::PulseAudio};
    EXPECT_FALSE(open());
    EXPECT_EQ(last_error, "no audio device named `Headset #2` is available");
}

TEST_F(OpenOutputStreamTest, SuccessStartsTheTransmissionOverAndKeepsTheStreamStopped) {
    output.transmit_status.failure = AppError::playback_starved();
    output.transmit_status.samples_written = 99;
    output.transmit_status.phase = TransmitPhase::Failed;
    output.playback_started = true;

    const auto writer = open(0.5f);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->sample_rate(), 48'000u);
    EXPECT_EQ(last_error, std::nullopt);
    EXPECT_EQ(output.transmit_status.failure, std::nullopt);
    EXPECT_EQ(output.transmit_status.samples_written, 0u);
    EXPECT_EQ(output.transmit_status.phase, TransmitPhase::Preparing);
    EXPECT_FALSE(output.playback_started);
    // 0.5 squared is 0.25, which a float holds exactly, so an exact comparison works.
    EXPECT_EQ(output.gain->load(), 0.25f);
    EXPECT_FALSE(output.keyed);
    ASSERT_TRUE(output.output_stream);
    // Compares addresses: the writer given to the worker and the stream kept in `output` must
    // share one playback state.
    EXPECT_EQ(&output.output_stream->state(), &writer->state());
    EXPECT_FALSE(host.state().streams.front()->playing);
}

TEST_F(OpenOutputStreamTest, TheOldStreamGoesOnlyWhenTheNewOneIsBuilt) {
    ASSERT_TRUE(open());
    audio::PlaybackState& first = output.output_stream->state();
    const auto first_state = host.state().streams.front();

    host.state().devices.front().build_error =
        audio::host::HostError{audio::host::StreamFaultKind::DeviceBusy, "busy"};
    EXPECT_FALSE(open());
    EXPECT_EQ(last_error, "audio backend failure: busy");
    EXPECT_FALSE(first.closed.load());
    EXPECT_FALSE(first_state->dropped);
    // Left from the first open: the status is reset only after the new stream has been built, so
    // the failed attempt did not touch it.
    EXPECT_EQ(output.transmit_status.phase, TransmitPhase::Preparing);

    host.state().devices.front().build_error.reset();
    ASSERT_TRUE(open());
    EXPECT_TRUE(first_state->dropped);
    // `first` is used here for its address alone, as its stream has been dropped. The addresses
    // differ because the new stream is built while the old one still exists.
    EXPECT_NE(&output.output_stream->state(), &first);
}

// Clamping comes before squaring: -0.2 becomes 0, whereas squaring it first would give 0.04. NaN
// needs its own check, because std::clamp would pass it through.
TEST_F(OpenOutputStreamTest, GainIsTheSquaredLevelClampedToOne) {
    const struct {
        float volume;
        float gain;
    } cases[] = {{1.0f, 1.0f},
                 {1.5f, 1.0f},
                 {-0.2f, 0.0f},
                 {0.0f, 0.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(open(c.volume));
        EXPECT_EQ(output.gain->load(), c.gain) << c.volume;
    }
}

TEST_F(OpenOutputStreamTest, WithARigWorkerItClearsTheRigFailureAndSendsKey) {
    // The handle is just a channel and a status slot, so the Key command stays queued until the
    // test takes it out.
    RigHandle rig{std::make_shared<base::Channel<RigCommand>>(), std::make_shared<base::Slot<RigStatus>>()};
    (void)rig.status->lock(
        [](RigStatus& status) { status.error = AppError::rig_port(RigPortError{RigPortErrorKind::Closed}); });

    ASSERT_TRUE(open(0.5f, &rig));
    EXPECT_TRUE(output.keyed);
    EXPECT_EQ(rig.commands->try_receive(), RigCommand::key());
    // value() unwraps the lock's own result; what is compared is the optional error inside the
    // status.
    EXPECT_EQ(rig.status->lock([](RigStatus& status) { return status.error; }).value(), std::nullopt);
}

TEST_F(OpenOutputStreamTest, APoisonedRigStatusKeepsItsFailureButKeyIsSent) {
    RigHandle rig{std::make_shared<base::Channel<RigCommand>>(), std::make_shared<base::Slot<RigStatus>>()};
    (void)rig.status->lock(
        [](RigStatus& status) { status.error = AppError::rig_port(RigPortError{RigPortErrorKind::Closed}); });
    // From here lock() refuses to run its callback, so the error is not cleared and Key goes out
    // through the fallback after the failed lock.
    rig.status->mark_unavailable();

    ASSERT_TRUE(open(0.5f, &rig));
    EXPECT_TRUE(output.keyed);
    EXPECT_EQ(rig.commands->try_receive(), RigCommand::key());
    // A plain lock() would yield nothing on a poisoned slot, so the kept error is read past the
    // poison.
    EXPECT_TRUE(rig.status->lock_ignoring_poison([](RigStatus& status) { return status.error.has_value(); }));
}

}  // namespace
}  // namespace tessaron::app
