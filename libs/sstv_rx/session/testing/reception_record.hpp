// Test and tool support: what a reception of recorded audio gave, block by block — the pictures
// handed out with the audio time they came at, the distinct pictures, every error, the states
// passed through — and the PSNR of a received picture against the one sent.
#pragma once

#include "sstv/image/picture.hpp"
#include "sstv_rx/session/audio_time_reception.hpp"
#include "sstv_rx/session/testing/picture_tally.hpp"
#include "sstv_rx/testing/picture_quality.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::rx::testing {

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
    std::vector<std::string> log;     // the session's log lines, in order
    std::vector<TimedState> states;   // each change of state
    ReceiveSnapshot last;             // the latest snapshot, without raster and picture
    PictureTally tally;               // each picture once, however often it was handed out
    std::chrono::nanoseconds fed{0};  // audio the session took in; none when it could not start

    // When the state first became `tag`, if it did.
    std::optional<std::chrono::nanoseconds> first(ReceiveStateTag tag) const {
        const auto found =
            std::ranges::find_if(states, [tag](const TimedState& entry) { return entry.state.tag == tag; });
        return found == states.end() ? std::nullopt : std::optional(found->at);
    }
};

// Called before the next block with the controls and the record so far.
using BlockAction = std::function<void(AudioTimeControls&, const ReceptionRecord&)>;

inline ReceptionRecord record_reception(const SampleSource& source, const AudioTimeSettings& settings,
                                        const BlockAction& action = {}) {
    ReceptionRecord record;
    AudioTimeSettings logged = settings;
    logged.log = [&record, &settings](std::string_view line) {
        record.log.emplace_back(line);
        if (settings.log) {
            settings.log(line);
        }
    };
    receive_on_audio_time(
        source, logged, [&](std::optional<ReceiveSnapshot> snapshot, AudioTimeControls& controls) {
            record.fed = controls.now;
            if (snapshot) {
                record.tally.observe(*snapshot);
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

inline ReceptionRecord record_reception(std::span<const float> samples, const AudioTimeSettings& settings,
                                        const BlockAction& action = {}) {
    return record_reception(samples_source(samples), settings, action);
}

// RGB PSNR in dB of `received` against `sent` over every pixel, as rx::test::psnr measures it;
// zero when the sizes differ.
inline double rgba_psnr(const sstv::RgbPicture& sent, const RgbaImage& received) {
    sstv::RgbPicture rgb{{}, received.width, received.height};
    rgb.pixels.reserve(received.pixels.size() / 4);
    for (std::size_t i = 0; i + 3 < received.pixels.size(); i += 4) {
        rgb.pixels.push_back({received.pixels[i], received.pixels[i + 1], received.pixels[i + 2]});
    }
    return rx::test::psnr(sent, rgb);
}

struct AlignedPsnr {
    double db = 0.0;
    int columns = 0;  // the received picture sits this many columns right of the sent one
    int rows = 0;     // and this many rows down
};

// The best RGB PSNR of `received` against `sent` over the shifts of up to `max_columns` and
// `max_rows` pixels either way. Every shift compares the same pixels of `sent`: all but a margin
// of `max_columns` columns and `max_rows` rows on each side. Zero when the sizes differ or
// nothing is left inside the margins.
inline AlignedPsnr aligned_rgba_psnr(const sstv::RgbPicture& sent, const RgbaImage& received, int max_columns,
                                     int max_rows) {
    AlignedPsnr best;
    const auto width = static_cast<std::ptrdiff_t>(sent.width);
    const auto height = static_cast<std::ptrdiff_t>(sent.height);
    if (sent.width != received.width || sent.height != received.height || width <= 2 * max_columns ||
        height <= 2 * max_rows) {
        return best;
    }
    best.db = -std::numeric_limits<double>::infinity();
    for (int dy = -max_rows; dy <= max_rows; ++dy) {
        for (int dx = -max_columns; dx <= max_columns; ++dx) {
            double squared = 0.0;
            std::size_t count = 0;
            for (std::ptrdiff_t y = max_rows; y < height - max_rows; ++y) {
                for (std::ptrdiff_t x = max_columns; x < width - max_columns; ++x) {
                    const sstv::Rgb& pixel = sent.pixels[static_cast<std::size_t>(y * width + x)];
                    const std::uint8_t* got =
                        &received.pixels[static_cast<std::size_t>(4 * ((y + dy) * width + x + dx))];
                    for (std::size_t c = 0; c < 3; ++c) {
                        const double difference = double(pixel[c]) - double(got[c]);
                        squared += difference * difference;
                    }
                    count += 3;
                }
            }
            const double db = squared == 0.0
                                  ? std::numeric_limits<double>::infinity()
                                  : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(count) / squared);
            if (db > best.db) {
                best = {db, dx, dy};
            }
        }
    }
    return best;
}

}  // namespace tessaron::rx::testing
