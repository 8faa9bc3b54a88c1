// The picture worker through a real PulseAudio null sink: what its monitor hears is what the
// worker encoded.
#include "audio/capture.hpp"
#include "audio/device.hpp"
#include "audio/host/pulse/pulse_host.hpp"
#include "audio/open_playback.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "worker/transmit/testing/worker_test_support.hpp"
#include "worker/transmit/transmit_spawn.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using sstv::SstvMode;

constexpr float LEVEL = 0.5f;
constexpr std::uint32_t RATE = 48'000;

double dot(const float* a, const float* b, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += static_cast<double>(a[i]) * b[i];
    }
    return sum;
}

// The offset into `captured` at which `reference` begins, by cross-correlation over its first
// `window` samples, searched around the first sample above a tenth of the level.
std::optional<std::size_t> align(const std::vector<float>& captured, const std::vector<float>& reference,
                                 std::size_t window) {
    const auto onset =
        std::find_if(captured.begin(), captured.end(), [](float s) { return std::abs(s) > 0.05f; });
    if (onset == captured.end()) {
        return std::nullopt;
    }
    const std::size_t centre = static_cast<std::size_t>(onset - captured.begin());
    const std::size_t first = centre > 2'000 ? centre - 2'000 : 0;
    std::optional<std::size_t> best;
    double best_score = 0.0;
    for (std::size_t lag = first; lag <= centre + 2'000 && lag + window <= captured.size(); ++lag) {
        const double score = dot(captured.data() + lag, reference.data(), window);
        if (score > best_score) {
            best_score = score;
            best = lag;
        }
    }
    return best;
}

// One transmission into the sink, heard back on its monitor. `disturbed` is set when the machine
// starved a stream (a playback underrun or lost capture samples): then the samples on the wire
// are not what the worker wrote, through no fault of the program's path.
struct Hearing {
    bool disturbed = false;
    double correlation = 0.0;
    double worst = 1.0;
};

class TransmitWorkerIntegration : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto failure = server.start();
        ASSERT_FALSE(failure) << *failure;
        // A sink at the transmit rate, so that nothing is resampled on the way to its monitor.
        const audio::host::testing::CommandResult loaded = server.pactl(
            {"load-module", "module-null-sink", "sink_name=tessaron_tx", "rate=48000", "channels=1"});
        ASSERT_EQ(loaded.status, 0) << server.log();
        auto connected = audio::host::PulseHost::connect(10s);
        ASSERT_TRUE(connected) << audio::host::to_string(connected.error()) << "\n" << server.log();
        host = std::move(*connected);
    }

    void transmit_and_listen(Hearing& hearing) {
        auto opened = audio::open_playback(
            *host, audio::AudioDevice{"tx", "tessaron_tx", audio::host::HostKind::PulseAudio});
        ASSERT_TRUE(opened) << audio::to_string(opened.error());
        ASSERT_EQ(opened->stream.sample_rate(), RATE);

        const auto monitor = host->find_device(
            audio::host::DeviceId{audio::host::HostKind::PulseAudio, "tessaron_tx.monitor"});
        ASSERT_TRUE(monitor);
        const audio::host::StreamConfig config =
            monitor->default_config(audio::host::Direction::Input).value();
        audio::CapturePath path = audio::new_capture_path(config.channels);
        auto capture = monitor->build_input_stream(
            audio::host::StreamSettings{config.channels, RATE, std::nullopt, config.sample_format},
            std::move(*audio::capture_callback(config.sample_format, std::move(path.writer))),
            [](audio::host::StreamFault) {});
        ASSERT_TRUE(capture) << audio::host::to_string(capture.error());
        ASSERT_TRUE((*capture)->play());

        test::Shared shared;
        auto handle = spawn_picture_worker(TransmitJob{.status = shared.status,
                                                       .stop = shared.stop,
                                                       .writer = std::move(opened->writer),
                                                       .frame = test::frame_for(SstvMode::Robot36),
                                                       .gain = std::make_shared<base::AtomicFloat>(LEVEL),
                                                       .mode = SstvMode::Robot36,
                                                       .fskid = std::nullopt});
        ASSERT_TRUE(handle);
        ASSERT_TRUE(test::eventually([&] { return shared.snapshot().phase == TransmitPhase::Sounding; }));
        opened->stream.state().active.store(true);
        ASSERT_TRUE(opened->stream.play());

        // The preamble, the VIS header and the first lines: 4 s of the signal, and a margin for the
        // start-up of both streams.
        const std::vector<float> reference = test::rendered_signal(SstvMode::Robot36, RATE, LEVEL);
        const std::size_t compared = 4 * RATE;
        std::vector<float> captured;
        std::uint64_t lost = 0;
        std::array<float, audio::CAPTURE_BLOCK_SAMPLES> block{};
        const bool enough = test::eventually([&] {
            for (audio::CaptureBlock got; (got = audio::read_capture_block(path.reader, block)).count > 0;) {
                lost += got.lost;
                captured.insert(captured.end(), block.begin(),
                                block.begin() + static_cast<std::ptrdiff_t>(got.count));
            }
            return captured.size() >= compared + 3 * RATE;
        });
        ASSERT_TRUE(enough) << "captured " << captured.size() << " samples";
        hearing.disturbed = lost > 0 || opened->stream.state().underrun.load() > 0;
        handle = std::unexpected(AppError::playback_closed());  // stops and joins the worker
        EXPECT_EQ(shared.snapshot().phase, TransmitPhase::Stopped);

        const auto offset = align(captured, reference, RATE / 2);
        ASSERT_TRUE(offset) << "the monitor heard nothing";
        ASSERT_LE(*offset + compared, captured.size());
        const float* heard = captured.data() + *offset;
        hearing.correlation =
            dot(heard, reference.data(), compared) /
            std::sqrt(dot(heard, heard, compared) * dot(reference.data(), reference.data(), compared));
        hearing.worst = 0.0;
        for (std::size_t i = 0; i < compared; ++i) {
            hearing.worst = std::max(hearing.worst, static_cast<double>(std::abs(heard[i] - reference[i])));
        }
    }

    audio::host::testing::PulseTestServer server;
    std::unique_ptr<audio::host::PulseHost> host;
};

TEST_F(TransmitWorkerIntegration, TheMonitorHearsWhatTheWorkerEncoded) {
    // A loaded machine can starve a stream; only an undisturbed transmission is judged, and three
    // disturbed ones in a row fail the test.
    Hearing hearing;
    for (int attempt = 0; attempt < 3; ++attempt) {
        hearing = Hearing{};
        transmit_and_listen(hearing);
        if (HasFatalFailure() || !hearing.disturbed) {
            break;
        }
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(hearing.disturbed) << "every transmission was starved by the machine";
    EXPECT_GT(hearing.correlation, 0.999);
    // The sink carries 16-bit samples at unit volume.
    EXPECT_LT(hearing.worst, 0.01);
}

}  // namespace
}  // namespace tessaron::app
