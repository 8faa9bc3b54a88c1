// Test and tool support: what a reception of recorded audio gave, block by block — the pictures
// handed out with the audio time they came at, every error, the states passed through — and the
// PSNR of a received picture against the one sent.
#pragma once

#include "sstv/image/picture.hpp"
#include "worker/receive/audio_time_reception.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::app::testing {

struct TimedPicture {
    ReceivedPicture picture;
    std::chrono::nanoseconds at;
};

struct TimedState {
    ReceiveState state;
    std::chrono::nanoseconds at;
};

struct ReceptionRecord {
    std::vector<TimedPicture> pictures;
    std::vector<std::string> errors;  // display texts, in order
    std::vector<TimedState> states;   // each change of state
    ReceiveSnapshot last;             // the latest snapshot, without raster and picture

    // When the state first became `tag`, if it did.
    std::optional<std::chrono::nanoseconds> first(ReceiveStateTag tag) const {
        const auto found =
            std::ranges::find_if(states, [tag](const TimedState& entry) { return entry.state.tag == tag; });
        return found == states.end() ? std::nullopt : std::optional(found->at);
    }
};

// Called before the next block with the controls and the record so far.
using BlockAction = std::function<void(AudioTimeControls&, const ReceptionRecord&)>;

inline ReceptionRecord record_reception(std::span<const float> samples, const AudioTimeSettings& settings,
                                        const BlockAction& action = {}) {
    ReceptionRecord record;
    receive_on_audio_time(
        samples, settings, [&](std::optional<ReceiveSnapshot> snapshot, AudioTimeControls& controls) {
            if (snapshot) {
                if (snapshot->picture) {
                    record.pictures.push_back({std::move(*snapshot->picture), controls.now});
                }
                if (snapshot->error) {
                    record.errors.push_back(to_string(*snapshot->error));
                }
                if (record.states.empty() || record.states.back().state != snapshot->state) {
                    record.states.push_back({snapshot->state, controls.now});
                }
                snapshot->raster.reset();
                snapshot->picture.reset();
                record.last = std::move(*snapshot);
            }
            if (action) {
                action(controls, record);
            }
        });
    return record;
}

// RGB PSNR in dB of `received` against `sent` over every pixel; infinity when they are equal and
// zero when the sizes differ.
inline double rgba_psnr(const sstv::RgbPicture& sent, const RgbaImage& received) {
    if (sent.width != received.width || sent.height != received.height) {
        return 0.0;
    }
    double squared = 0.0;
    for (std::size_t i = 0; i < sent.pixels.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            const double difference = double(sent.pixels[i][c]) - double(received.pixels[4 * i + c]);
            squared += difference * difference;
        }
    }
    if (squared == 0.0) {
        return std::numeric_limits<double>::infinity();
    }
    const double mean = squared / (3.0 * static_cast<double>(sent.pixels.size()));
    return 10.0 * std::log10(255.0 * 255.0 / mean);
}

}  // namespace tessaron::app::testing
