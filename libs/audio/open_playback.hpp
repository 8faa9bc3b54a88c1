// Opens a playback stream on an output device: picks the rate and the buffer size from what the
// device offers, creates the playback ring and state, and builds the stream without starting it.
// UI thread.
#pragma once

#include "audio/audio_error.hpp"
#include "audio/device.hpp"
#include "audio/host/host.hpp"
#include "audio/playback.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

namespace tessaron::audio {

inline constexpr std::uint32_t PREFERRED_SAMPLE_RATE = 48'000;  // Hz
inline constexpr std::uint32_t MIN_SAMPLE_RATE = 6'000;         // Hz

struct OpenedPlayback {
    PlaybackStream stream;
    PlaybackWriter writer;
};

// 48 kHz when a range with the default's channel count and format covers it, else the default rate.
std::uint32_t choose_output_rate(const host::StreamConfig& default_config,
                                 std::span<const host::SupportedStreamConfigRange> ranges);

// 40 ms clamped into the buffer range of the first range that matches the default's channel count
// and format and covers `rate`; nothing (the layer's default) when that range gives no usable size.
std::optional<std::uint32_t> choose_output_buffer_frames(
    const host::StreamConfig& default_config, std::uint32_t rate,
    std::span<const host::SupportedStreamConfigRange> ranges);

// Errors name the device by its label: NoDevice when it is not found on the host, NoUsableConfig
// without a usable default configuration or format, Backend when the layer refuses the stream.
std::expected<OpenedPlayback, AudioError> open_playback(const host::Host& host, const AudioDevice& device);

}  // namespace tessaron::audio
