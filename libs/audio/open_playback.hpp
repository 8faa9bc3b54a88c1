// Opens a playback stream on an output device: picks the rate and the buffer size from what the
// device offers, creates the playback ring and state, and builds the stream without starting it.
// UI thread.
#pragma once

#include "audio/audio_error.hpp"
#include "audio/device.hpp"
#include "audio/host/host.hpp"
#include "audio/playback.hpp"
#include "audio/stream_choice.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

namespace tessaron::audio {

struct OpenedPlayback {
    PlaybackStream stream;
    PlaybackWriter writer;
};

// Errors name the device by its label: NoDevice when it is not found on the host, NoUsableConfig
// without a usable default configuration or format, Backend when the layer refuses the stream.
[[nodiscard]] std::expected<OpenedPlayback, AudioError> open_playback(const host::Host& host,
                                                                      const AudioDevice& device);

}  // namespace tessaron::audio
