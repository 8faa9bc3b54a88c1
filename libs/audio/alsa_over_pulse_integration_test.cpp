/*
 * Drives the ALSA host through PCMs backed by a private PulseAudio server, to check a tone's round
 * trip, recovery from an underrun and the end of a waiting capture. The fixture starts the server,
 * then points the environment and the ALSA configuration at it, and creates the host last.
 * Callbacks report through shared atomic counters that outlive the stream, and the test thread
 * polls these with `eventually`.
 */
#include "audio/host/alsa/alsa_host.hpp"

#include "audio/default_host.hpp"
#include "audio/device_list.hpp"
#include "audio/device_lost.hpp"
#include "audio/testing/alsa_test_config.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "audio/testing/stream_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tessaron::audio::host {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// ALSA PCMs over the private PulseAudio server through the ALSA pulse plugin.
class AlsaHostPulsePluginIntegration : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto failure = server.start();
        // `start` returns a failure text or nothing. A fatal failure in SetUp keeps gtest from
        // running the test body, so the tests use `host` without checking it.
        ASSERT_FALSE(failure) << *failure;
        const std::filesystem::path home = std::getenv("HOME");
        environment.set("XDG_CONFIG_HOME", (home / ".config").string());
        // The sink and monitor PCMs are two ends of one server device: what the first plays, the
        // second captures. The third plays to the same sink but sets `handle_underrun`, without
        // which the plugin does not report an underrun to its client.
        testing::use_alsa_config(
            home,
            "pcm.tessaron_pulse_sink {\n  type pulse\n  device \"tessaron_test\"\n"
            "  hint.description \"Tessaron Pulse Sink\"\n}\n"
            "pcm.tessaron_pulse_monitor {\n  type pulse\n  device \"tessaron_test.monitor\"\n"
            "  hint.description \"Tessaron Pulse Monitor\"\n}\n"
            "pcm.tessaron_pulse_underrun {\n  type pulse\n  device \"tessaron_test\"\n"
            "  handle_underrun true\n}\n");
        auto created = AlsaHost::create(pulse_server_answers);
        ASSERT_TRUE(created) << to_string(created.error());
        host = std::move(*created);
    }

    // Members are destroyed in reverse order, so the host goes before the environment and the
    // server it uses.
    testing::PulseTestServer server;
    testing::ScopedEnvironment environment;
    std::unique_ptr<AlsaHost> host;
};

TEST_F(AlsaHostPulsePluginIntegration, AToneWrittenThroughThePluginComesBackOnTheMonitor) {
    const AudioDevice sink{"Tessaron Pulse Sink", "tessaron_pulse_sink", HostKind::Alsa};
    const auto outputs = list_output_devices(*host);
    ASSERT_TRUE(outputs) << to_string(outputs.error());
    EXPECT_NE(std::find(outputs->begin(), outputs->end(), sink), outputs->end());
    const auto inputs = list_input_devices(*host);
    ASSERT_TRUE(inputs) << to_string(inputs.error());
    EXPECT_NE(std::find(inputs->begin(), inputs->end(),
                        AudioDevice{"Tessaron Pulse Monitor", "tessaron_pulse_monitor", HostKind::Alsa}),
              inputs->end());

    testing::expect_tone_comes_back(*host, sink, {HostKind::Alsa, "tessaron_pulse_monitor"});
}

TEST_F(AlsaHostPulsePluginIntegration, AnUnderrunIsReportedRecoveredAndLeavesNoDeviceLostEvent) {
    // This PCM carries no hint; the look-up goes by name and needs none.
    const auto device = host->find_device(DeviceId{HostKind::Alsa, "tessaron_pulse_underrun"});
    ASSERT_TRUE(device);
    auto slot = std::make_shared<DeviceLostSlot>();
    auto counts = std::make_shared<testing::CallbackCounts>();
    auto xruns = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto stalled = std::make_shared<std::atomic<bool>>(false);
    // 480 frames at 48 kHz are 10 ms, so the 500 ms sleep below withholds about 50 buffers.
    auto stream = device->build_output_stream(
        {2, 48'000, 480, SampleFormat::I16},
        [counts, stalled](const OutputData& data) {
            std::fill_n(static_cast<std::int16_t*>(data.data), data.samples, std::int16_t{0});
            // Once the stream runs, one late buffer lets the server's buffer run dry.
            if (counts->data.fetch_add(1) == 50 && !stalled->exchange(true)) {
                // `fetch_add` returns the count before the addition, so the 51st call is the one
                // that sleeps.
                std::this_thread::sleep_for(500ms);
            }
        },
        [counts, xruns, reporter = DeviceLostReporter{"Tessaron Pulse Sink", slot}](StreamFault fault) {
            // Counts every fault, while `xruns` counts one kind; equal totals at the end show that
            // no other kind arrived.
            counts->errors.fetch_add(1);
            if (fault.kind == StreamFaultKind::BufferXrun) {
                xruns->fetch_add(1);
            }
            // Underruns are passed on too, so the empty slot at the end proves that the handler
            // does not take one for a lost device.
            on_stream_error(reporter, std::move(fault));
        });
    ASSERT_TRUE(stream) << to_string(stream.error());
    ASSERT_TRUE((*stream)->play());

    ASSERT_TRUE(eventually([&] { return xruns->load() > 0; }))
        << "no underrun after " << counts->data << " buffers";
    // Taken after the underrun, so the 20 further calls can only come from a stream that resumed.
    const std::uint64_t calls = counts->data.load();
    EXPECT_TRUE(eventually([&] { return counts->data.load() > calls + 20; })) << "the stream did not go on";
    EXPECT_EQ(counts->errors.load(), xruns->load());
    EXPECT_EQ(take_device_lost(*slot), std::nullopt);
}

TEST_F(AlsaHostPulsePluginIntegration, DroppingACaptureWaitingForDataEndsItsThreadPromptly) {
    testing::RunningCapture capture =
        testing::start_capture(*host, {HostKind::Alsa, "tessaron_pulse_monitor"});
    ASSERT_TRUE(capture.stream);
    ASSERT_TRUE(eventually([&] { return capture.counts->data.load() > 2; }));

    capture.stream.reset();
    // The callbacks held the only other reference to the counts: dropped with the stream, after
    // its thread was joined, they leave nothing that could still run.
    EXPECT_EQ(capture.counts.use_count(), 1);
    // Ending the stream on purpose must not reach the error callback as a fault.
    EXPECT_EQ(capture.counts->errors.load(), 0u);
}

}  // namespace
}  // namespace tessaron::audio::host
