#include "audio/host/alsa/alsa_stream.hpp"

#include "audio/capture.hpp"
#include "audio/default_host.hpp"
#include "audio/host/alsa/alsa_host.hpp"
#include "audio/testing/alsa_test_config.hpp"
#include "audio/testing/stream_test_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tessaron::audio::host {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// How late the reader is once: three times the PCM's buffer.
constexpr std::chrono::milliseconds STALL{500};

// The test plugin's PCM: silence at 48 kHz on the monotonic clock, overrunning as a sound card does
// when its reader falls a buffer behind.
class AlsaClockedCaptureIntegration : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(alsa.folder().empty());
        alsa.write_config("pcm_type.tessaron_clock { lib \"" TESSARON_CLOCKED_CAPTURE_PLUGIN
                          "\" }\n"
                          "pcm.tessaron_clocked { type tessaron_clock }\n");
        auto created = AlsaHost::create(pulse_server_answers);
        ASSERT_TRUE(created) << to_string(created.error());
        host = std::move(*created);
    }

    testing::PrivateAlsa alsa;
    std::unique_ptr<AlsaHost> host;
};

// An overrun drops what the device captured while the reader was late; the capture path counts it
// as lost, so that the sample positions stay with the device's clock and the receive session hears
// of the hole.
TEST_F(AlsaClockedCaptureIntegration, AnOverrunCountsTheFramesItCostAsLostSamples) {
    const auto device = host->find_device(DeviceId{HostKind::Alsa, "tessaron_clocked"});
    ASSERT_TRUE(device);
    const StreamConfig config = device->default_config(Direction::Input).value();
    CapturePath path = new_capture_path(config.channels);
    auto on_data = std::move(*capture_callback(config.sample_format, std::move(path.writer)));
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto xruns = std::make_shared<std::atomic<int>>(0);
    auto stream = device->build_input_stream(
        {config.channels, config.sample_rate, std::nullopt, config.sample_format},
        [on_data = std::move(on_data), calls](const InputData& data) mutable {
            on_data(data);
            // One late buffer, once the stream runs: the PCM overruns meanwhile.
            if (calls->fetch_add(1) == 10) {
                std::this_thread::sleep_for(STALL);
            }
        },
        [xruns](StreamFault fault) {
            if (fault.kind == StreamFaultKind::BufferXrun) {
                xruns->fetch_add(1);
            }
        });
    ASSERT_TRUE(stream) << to_string(stream.error());
    ASSERT_TRUE((*stream)->play());

    // The reader keeps the ring empty, so no sample is lost to a full ring.
    std::array<float, CAPTURE_BLOCK_SAMPLES> buffer{};
    std::uint64_t read = 0;
    std::uint64_t lost = 0;
    const auto drained_until = [&](auto condition) {
        return eventually([&] {
            const CaptureBlock block = read_capture_block(path.reader, buffer);
            read += block.count;
            lost += block.lost;
            return condition();
        });
    };
    ASSERT_TRUE(drained_until([&] { return xruns->load() > 0 && lost > 0; }))
        << xruns->load() << " overruns, " << lost << " samples lost";
    const double stalled_frames = std::chrono::duration<double>(STALL).count() * config.sample_rate;
    EXPECT_GE(static_cast<double>(lost), 0.9 * stalled_frames);
    const int calls_then = calls->load();
    EXPECT_TRUE(drained_until([&] { return calls->load() > calls_then + 5; })) << "the stream did not go on";
    EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace tessaron::audio::host
