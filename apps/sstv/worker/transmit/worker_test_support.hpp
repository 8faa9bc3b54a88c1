// Shared by the worker tests: a playback ring with its writer and state, a shared status and
// stop flag, and a way to wait for what a worker thread does.
#pragma once

#include "audio/playback.hpp"
#include "audio/sample_ring.hpp"
#include "worker/transmit/transmit_status.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tessaron::app::test {

struct Playback {
    std::shared_ptr<audio::PlaybackState> state = std::make_shared<audio::PlaybackState>();
    std::optional<audio::PlaybackWriter> writer;
    std::optional<audio::SampleRingReader> reader;

    explicit Playback(std::uint32_t rate) {
        audio::SampleRingSides sides = audio::new_sample_ring();
        writer.emplace(std::move(sides.writer), state, rate);
        reader.emplace(std::move(sides.reader));
    }

    audio::PlaybackWriter take_writer() {
        audio::PlaybackWriter taken = std::move(*writer);
        writer.reset();
        return taken;
    }

    // Pops everything queued now.
    std::vector<float> drain() {
        std::vector<float> samples(reader->queued());
        samples.resize(reader->pop(samples));
        return samples;
    }
};

struct Shared {
    std::shared_ptr<TransmitStatusSlot> status = std::make_shared<TransmitStatusSlot>();
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);

    TransmitStatus snapshot() const {
        return status->lock_ignoring_poison([](const TransmitStatus& s) { return s; });
    }
};

// Polls `condition` until it holds; false after 60 s, which only a hung worker takes.
inline bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tessaron::app::test
