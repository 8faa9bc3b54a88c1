// Test support: plays a picture into a sink from outside the program under test, as a station on
// the air would, and leaves the worker to run; the object owns the stream and the worker.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "audio/device_list.hpp"
#include "audio/open_playback.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "worker/transmit/transmit_spawn.hpp"

namespace tessaron::app::testing {

// The private sound server's null sink, as `host` lists it.
inline std::optional<audio::AudioDevice> find_test_sink(const audio::host::Host& host) {
    const auto outputs = audio::list_output_devices(host);
    if (!outputs) {
        return std::nullopt;
    }
    const auto sink = std::ranges::find_if(*outputs, [](const audio::AudioDevice& device) {
        return device.label == audio::host::testing::PulseTestServer::SINK_DESCRIPTION;
    });
    return sink == outputs->end() ? std::nullopt : std::optional(*sink);
}

struct OutsideStation {
    OutsideStation(const audio::host::Host& host, const audio::AudioDevice& sink,
                   const sstv::RgbPicture& picture, sstv::SstvMode mode = sstv::SstvMode::Robot36) {
        using namespace std::chrono_literals;
        auto opened = audio::open_playback(host, sink);
        if (!opened) {
            ADD_FAILURE() << audio::to_string(opened.error());
            return;
        }
        stream.emplace(std::move(opened->stream));
        auto started = spawn_picture_worker(
            TransmitJob{.status = status,
                        .stop = stop,
                        .writer = std::move(opened->writer),
                        .frame = std::make_shared<const sstv::RgbPicture>(picture),
                        .gain = std::make_shared<base::AtomicFloat>(0.25f),
                        .mode = mode,
                        .fskid = FskIdChoice{*fskid::FskIdValue::parse("JA2XYZ"), std::nullopt}});
        if (!started) {
            ADD_FAILURE() << to_string(started.error());
            return;
        }
        worker.emplace(std::move(*started));
        // The whole signal fits the ring's capacity once it sounds; the stream plays from then on.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (status->lock([](TransmitStatus& held) {
                         return held.phase;
                     }).value_or(TransmitPhase::Failed) == TransmitPhase::Preparing &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        stream->state().active.store(true);
        EXPECT_TRUE(stream->play());
    }

    std::shared_ptr<TransmitStatusSlot> status = std::make_shared<TransmitStatusSlot>(TransmitStatus{});
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::optional<audio::PlaybackStream> stream;
    std::optional<base::WorkerHandle> worker;  // after the stream: stopped and joined first
};

}  // namespace tessaron::app::testing
