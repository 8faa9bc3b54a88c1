#include "sound/output_stream.hpp"

#include "audio/open_playback.hpp"

#include <algorithm>
#include <cmath>

namespace tessaron::app {

float transmit_gain(float volume) {
    // A level that is not a number would turn every sample into NaN; it plays nothing instead.
    const float level = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    return level * level;
}

std::optional<audio::PlaybackWriter> open_output_stream(
    TransmitOutput& output, const audio::host::Host& host,
    const std::optional<audio::AudioDevice>& selected_output, float volume, RigHandle* rig,
    std::optional<std::string>& last_error) {
    if (!selected_output) {
        last_error = error_text(AppError::no_output_device());
        return std::nullopt;
    }
    auto opened = audio::open_playback(host, *selected_output);
    if (!opened) {
        last_error = error_text(AppError::audio(std::move(opened.error())));
        return std::nullopt;
    }

    output.transmit_status = TransmitStatus{};
    last_error.reset();
    output.output_stream.reset();
    output.output_stream.emplace(std::move(opened->stream));
    output.playback_started = false;
    output.playback_watch.reset();
    output.gain->store(transmit_gain(volume));
    if (rig != nullptr) {
        // The failure is cleared and Key sent under one lock, so a failure the worker publishes
        // meanwhile lands after the clearing and is seen. A poisoned status keeps its failure;
        // Key goes out all the same.
        const auto send_key = [rig] {
            if (rig->commands) {
                rig->commands->send(RigCommand::key());
            }
        };
        const auto cleared = rig->status->lock([&](RigStatus& status) {
            status.error.reset();
            send_key();
        });
        if (!cleared) {
            send_key();
        }
        output.keyed = true;
    }
    return std::move(opened->writer);
}

}  // namespace tessaron::app
