// Test support: a receive thread body that only drains the capture ring until stopped and
// records what it was given, for tests of the audio start-up without the receive session.
#pragma once

#include "base/thread_name.hpp"
#include "worker/receive/receive_handle.hpp"

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaron::app::testing {

// What the stand-in thread body saw; it only drains the capture ring until stopped.
struct ThreadRecord {
    std::mutex mutex;
    std::string thread_name;
    std::uint32_t sample_rate = 0;
    std::vector<float> samples;
    bool hold_at_start = false;  // the hold flag at the body's first look
    bool hold_seen = false;
    rx::ReceiveSettings settings;
    bool ended = false;

    std::vector<float> samples_seen() {
        std::lock_guard guard(mutex);
        return samples;
    }
};

inline ReceiveThreadBody recording_body(std::shared_ptr<ThreadRecord> record) {
    return [record](ReceiveEnvironment environment) {
        {
            std::lock_guard guard(record->mutex);
            record->thread_name = base::current_thread_name();
            record->sample_rate = environment.sample_rate;
            record->hold_at_start = environment.controls->hold.load();
            record->settings = environment.controls->settings();
        }
        std::array<float, audio::CAPTURE_BLOCK_SAMPLES> buffer{};
        while (!environment.stop->load()) {
            const audio::CaptureBlock block = audio::read_capture_block(environment.reader, buffer);
            std::lock_guard guard(record->mutex);
            record->samples.insert(record->samples.end(), buffer.begin(), buffer.begin() + block.count);
            record->hold_seen = record->hold_seen || environment.controls->hold.load();
            if (block.count == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        std::lock_guard guard(record->mutex);
        record->ended = true;
    };
}

}  // namespace tessaron::app::testing
