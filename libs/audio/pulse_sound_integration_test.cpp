/*
 * Runs the PulseAudio host against a live test server and checks device listing, a tone's way from
 * a sink to its monitor, and what streams and requests report when the sink, the server or a
 * callback fails. The fixture starts a server and connects a host for each test. Streams count
 * their data and error callbacks; the tests that unload a sink, kill the server or destroy streams
 * first wait until both directions carry data. After a fault they make another request on the host
 * before they compare exact counts, so that late events have had their chance to arrive.
 */
#include "audio/host/pulse/pulse_host.hpp"

#include "audio/capture.hpp"
#include "audio/device_list.hpp"
#include "audio/device_lost.hpp"
#include "audio/host/pulse/pulse_connection.hpp"
#include "audio/open_playback.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "audio/testing/stream_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <type_traits>
#include <vector>

namespace tessaron::audio::host {
namespace {

using namespace std::chrono_literals;
using testing::CountedStream;
using testing::eventually;
using testing::goertzel_power;
using testing::rms;
using testing::RunningCapture;

// A device id is a host kind together with a name; this fills in the kind, so the tests pass plain
// PulseAudio source names.
RunningCapture start_capture(const Host& host, const std::string& source) {
    return testing::start_capture(host, DeviceId{HostKind::PulseAudio, source});
}

CountedStream start_playback(const Host& host, const std::string& sink) {
    return testing::start_playback(host, DeviceId{HostKind::PulseAudio, sink});
}

// Killing, freezing or reconfiguring the server stays within one test, since the next one gets its
// own. The leading colons in ::testing::Test are needed: in this namespace plain `testing` finds
// the project's own helpers first.
class PulseHostIntegration : public ::testing::Test {
  protected:
    void SetUp() override {
        // The result holds the failure's text, so an empty one means the server is up.
        const auto failure = server.start();
        ASSERT_FALSE(failure) << *failure;
        // The first answer may take a while on a loaded machine; later connections use the probe.
        auto connected = PulseHost::connect(10s);
        ASSERT_TRUE(connected) << to_string(connected.error()) << "\n" << server.log();
        host = std::move(*connected);
    }

    // Declared before the host, so that the host is destroyed first, while the server object still
    // exists.
    testing::PulseTestServer server;
    std::unique_ptr<PulseHost> host;
};

TEST_F(PulseHostIntegration, ListsTheNullSinkAndItsMonitorUnderTheirLabels) {
    // A second connection, made with the default probe time instead of the fixture's 10 seconds.
    const auto probed = PulseHost::connect();
    ASSERT_TRUE(probed) << to_string(probed.error());

    const auto outputs = list_output_devices(**probed);
    ASSERT_TRUE(outputs);
    // The comparison is with the whole list, so it also shows that the monitor does not appear
    // among the outputs; the one below does the same for the sink among the inputs.
    EXPECT_EQ(*outputs,
              (std::vector<AudioDevice>{{"Tessaron Test Sink", "tessaron_test", HostKind::PulseAudio}}));
    const auto inputs = list_input_devices(**probed);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(*inputs, (std::vector<AudioDevice>{{"Monitor of Tessaron Test Sink", "tessaron_test.monitor",
                                                  HostKind::PulseAudio}}));

    EXPECT_EQ(host->default_device(Direction::Output).value()->id().value().id, "tessaron_test");
    EXPECT_EQ(host->default_device(Direction::Input).value()->id().value().id, "tessaron_test.monitor");
    // An unknown name gives a null device.
    EXPECT_EQ(host->find_device(DeviceId{HostKind::PulseAudio, "no_such_sink"}), nullptr);
}

TEST_F(PulseHostIntegration, AToneWrittenIntoTheNullSinkComesBackOnItsMonitor) {
    // A null sink plays to no hardware, and its monitor carries whatever is written into the sink,
    // so the loop works on a machine without a sound card.
    testing::expect_tone_comes_back(*host, {"Tessaron Test Sink", "tessaron_test", HostKind::PulseAudio},
                                    {HostKind::PulseAudio, "tessaron_test.monitor"});
}

TEST_F(PulseHostIntegration, UnloadingTheSinkGivesEachStreamExactlyOneDisconnectedEvent) {
    // This sink is loaded beside the default one, so a sink remains that the server could move the
    // streams to. The command prints the index of the new module, which is needed to unload it.
    const testing::CommandResult loaded =
        server.pactl({"load-module", "module-null-sink", "sink_name=unplugged"});
    ASSERT_EQ(loaded.status, 0) << server.log();
    CountedStream playback = start_playback(*host, "unplugged");
    RunningCapture capture = start_capture(*host, "unplugged.monitor");
    ASSERT_TRUE(playback.stream && capture.stream);
    // Both streams must be running before the sink goes, so that the errors counted below come
    // from live streams.
    ASSERT_TRUE(eventually([&] { return playback.counts->data > 0 && capture.counts->data > 0; }));

    std::string index = loaded.output;
    // The output ends in a newline, which must not become part of the argument.
    index.erase(std::remove(index.begin(), index.end(), '\n'), index.end());
    ASSERT_EQ(server.pactl({"unload-module", index}).status, 0);

    ASSERT_TRUE(eventually([&] { return playback.counts->errors > 0 && capture.counts->errors > 0; }));
    // A round trip on the streams' own connection: whatever the server sent about the unload came
    // before its answer, so every event it causes has been handled when the answer is in.
    ASSERT_TRUE(host->devices());
    // The wait above ends at the first error and cannot tell one from two; only now does the count
    // show that no second one followed.
    EXPECT_EQ(playback.counts->errors.load(), 1u);
    EXPECT_EQ(capture.counts->errors.load(), 1u);
    for (DeviceLostSlot* slot : {playback.slot.get(), capture.slot.get()}) {
        const auto event = take_device_lost(*slot);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->kind, DeviceLostKind::Disconnected);
        EXPECT_EQ(event->detail,
                  "The requested audio device is not available. It may have been disconnected.");
    }
    // The default sink is still there; nothing was moved onto it.
    EXPECT_TRUE(host->find_device(DeviceId{HostKind::PulseAudio, "tessaron_test"}));
}

TEST_F(PulseHostIntegration, KillingTheServerGivesOneEventPerStreamAndStopsTheCallbacks) {
    CountedStream playback = start_playback(*host, "tessaron_test");
    RunningCapture capture = start_capture(*host, "tessaron_test.monitor");
    ASSERT_TRUE(playback.stream && capture.stream);
    ASSERT_TRUE(eventually([&] { return playback.counts->data > 0 && capture.counts->data > 0; }));

    server.kill_server();
    ASSERT_TRUE(eventually([&] { return playback.counts->errors > 0 && capture.counts->errors > 0; }));
    // Read once both streams have reported their error; the same counts after the next request
    // show that no data callback ran in between.
    const std::uint64_t played_calls = playback.counts->data;
    const std::uint64_t captured_calls = capture.counts->data;
    // The host answers with an error value from now on. Its look at the connection waits for the
    // loop to leave the dispatch that failed the connection and, with it, every stream on it; a
    // failed stream gets no further callback.
    const auto devices = host->devices();
    ASSERT_FALSE(devices);
    EXPECT_EQ(devices.error().kind, StreamFaultKind::HostNotAvailable);
    EXPECT_FALSE(list_output_devices(*host));
    EXPECT_EQ(playback.counts->errors.load(), 1u);
    EXPECT_EQ(capture.counts->errors.load(), 1u);
    EXPECT_EQ(playback.counts->data.load(), played_calls);
    EXPECT_EQ(capture.counts->data.load(), captured_calls);
    // Losing the server is reported as a backend fault, whereas losing only the sink, as in the
    // unload test, is a disconnection.
    const auto event = take_device_lost(*capture.slot);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, DeviceLostKind::Backend);
}

// A server that went away and came back (a restart, a crash and a respawn) is found again by the
// next request, whichever it is; streams opened then run on the new connection.
TEST_F(PulseHostIntegration, AfterTheServerReturnsTheNextRequestConnectsAgain) {
    // Only the first request after the restart has to reconnect, so each kind needs a restart of
    // its own to be tested in that place.
    enum class First { List, Open, Default };
    for (const First first : {First::List, First::Open, First::Default}) {
        SCOPED_TRACE(static_cast<int>(first));
        server.kill_server();
        // Confirms that requests fail while the server is away, so a success further down must
        // come from a new connection.
        ASSERT_FALSE(host->devices());
        const auto failure = server.restart();
        ASSERT_FALSE(failure) << *failure;
        switch (first) {
            case First::List: {
                const auto outputs = list_output_devices(*host);
                ASSERT_TRUE(outputs) << to_string(outputs.error());
                EXPECT_EQ(*outputs, (std::vector<AudioDevice>{
                                        {"Tessaron Test Sink", "tessaron_test", HostKind::PulseAudio}}));
                break;
            }
            case First::Open:
                // This call returns a plain pointer, so there is no error text to print when it
                // fails.
                EXPECT_TRUE(host->find_device(DeviceId{HostKind::PulseAudio, "tessaron_test.monitor"}));
                break;
            case First::Default: {
                const auto device = host->default_device(Direction::Output);
                ASSERT_TRUE(device) << to_string(device.error());
                EXPECT_EQ((*device)->id().value().id, "tessaron_test");
                break;
            }
        }
        // The capture goes out of scope at the end of the pass, before the next one kills the
        // server.
        RunningCapture capture = start_capture(*host, "tessaron_test.monitor");
        ASSERT_TRUE(capture.stream);
        EXPECT_TRUE(eventually([&] { return capture.counts->data > 0; }));
    }
}

TEST_F(PulseHostIntegration, ACallbackThatThrowsEndsTheStreamWithOneBackendFault) {
    // The first pass captures from the monitor, the second plays into the sink. Both use the same
    // host, so the throw in the first must leave it able to find a device and open a stream.
    for (const auto& [id, direction] :
         {std::pair{std::string(testing::PulseTestServer::SINK_NAME) + ".monitor", Direction::Input},
          std::pair{std::string(testing::PulseTestServer::SINK_NAME), Direction::Output}}) {
        SCOPED_TRACE(id);
        const auto device = host->find_device(DeviceId{HostKind::PulseAudio, id});
        ASSERT_TRUE(device);
        testing::expect_throwing_callback_ends_the_stream(
            *device, direction, device->default_config(direction).value(), "tessaron-sstv-pulse");
    }
}

TEST_F(PulseHostIntegration, AServerThatStopsAnsweringFailsEachRequestAtTheDeadline) {
    // Every kind of request against a host given a short deadline, one against the default deadline.
    constexpr std::chrono::milliseconds SHORT_DEADLINE{300};
    // The first argument bounds the wait for the connection, the second each later request, so a
    // generous start goes together with a short deadline.
    auto quick = PulseHost::connect(10s, SHORT_DEADLINE);
    ASSERT_TRUE(quick) << to_string(quick.error());
    const auto sink =
        (*quick)->find_device(DeviceId{HostKind::PulseAudio, testing::PulseTestServer::SINK_NAME});
    ASSERT_TRUE(sink);
    const StreamConfig config = sink->default_config(Direction::Output).value();
    const StreamSettings settings{config.channels, config.sample_rate, std::nullopt, config.sample_format};
    // Built before the freeze because play() needs an existing stream, and building one fails once
    // the server no longer answers.
    auto corked = sink->build_output_stream(
        settings, [](const OutputData&) {}, [](StreamFault) {});
    ASSERT_TRUE(corked) << to_string(corked.error());
    server.freeze();
    // This host was connected without a deadline of its own, so the error must name the default
    // one.
    const auto listed_by_default = host->devices();
    ASSERT_FALSE(listed_by_default);
    EXPECT_EQ(listed_by_default.error(), no_answer_error(PULSE_ANSWER_DEADLINE));
    const HostError expected = no_answer_error(SHORT_DEADLINE);
    const auto listed = (*quick)->devices();
    ASSERT_FALSE(listed);
    // The whole error is compared, and it is made from the deadline, so a request that waited for
    // the default instead of 300 ms would not match.
    EXPECT_EQ(listed.error(), expected);
    const auto built = sink->build_output_stream(
        settings, [](const OutputData&) {}, [](StreamFault) {});
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), expected);
    // Starting a stream waits for the server's answer too, so it fails in the same way as listing
    // and building.
    const auto played = (*corked)->play();
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error(), expected);
    // Thawed before the stream and both hosts are destroyed, so that their destructors meet a
    // running server.
    server.thaw();
}

TEST_F(PulseHostIntegration, NoCallbackRunsAfterAStreamIsDestroyed) {
    CountedStream playback = start_playback(*host, "tessaron_test");
    RunningCapture capture = start_capture(*host, "tessaron_test.monitor");
    ASSERT_TRUE(playback.stream && capture.stream);
    ASSERT_TRUE(eventually([&] { return playback.counts->data > 2 && capture.counts->data > 2; }));

    // The streams are destroyed while data is flowing, which is when a callback could still be
    // under way.
    playback.stream.reset();
    capture.stream.reset();
    // The callbacks held the only other references to the counts: once the destructors have
    // dropped them, no callback is left that could still run.
    EXPECT_EQ(playback.counts.use_count(), 1);
    EXPECT_EQ(capture.counts.use_count(), 1);
    // Destroying a stream is no fault, so it must not be reported as a lost device.
    EXPECT_EQ(playback.counts->errors.load(), 0u);
    EXPECT_EQ(capture.counts->errors.load(), 0u);
}

}  // namespace
}  // namespace tessaron::audio::host
