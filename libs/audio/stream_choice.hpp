// What opening a capture or a playback stream shares: finding the chosen device on the host again,
// reading its default configuration and ranges, and choosing the rate, 48 kHz when the device offers
// it. UI thread.
#pragma once

#include "audio/audio_error.hpp"
#include "audio/device.hpp"
#include "audio/host/host.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tessaron::audio {

inline constexpr std::uint32_t PREFERRED_SAMPLE_RATE = 48'000;  // Hz
inline constexpr std::uint32_t MIN_SAMPLE_RATE = 6'000;         // Hz

// The device and the configuration a stream will be built with.
struct StreamChoice {
    std::unique_ptr<host::Device> device;
    host::StreamConfig default_config;
    std::vector<host::SupportedStreamConfigRange> ranges;  // empty when the listing failed
    std::uint32_t rate = 0;                                // Hz
};

// 48 kHz when a range covers it, else the default rate. For output the range must also carry the
// default's channel count and format; for input the rate alone decides, since capture keeps
// channel 0 whatever the layout.
std::uint32_t choose_rate(host::Direction direction, const host::StreamConfig& default_config,
                          std::span<const host::SupportedStreamConfigRange> ranges);

// 40 ms clamped into the buffer range of the first range that matches the default's channel count
// and format and covers `rate`; nothing (the layer's default) when that range gives no usable size.
std::optional<std::uint32_t> choose_output_buffer_frames(
    const host::StreamConfig& default_config, std::uint32_t rate,
    std::span<const host::SupportedStreamConfigRange> ranges);

// The device found again by its host kind and id, its default configuration for `direction`, its
// ranges and the rate. Errors name the device by its label: NoDevice when the host no longer has
// it, NoUsableConfig without a default configuration, with no channels or below 6,000 Hz.
[[nodiscard]] std::expected<StreamChoice, AudioError> choose_stream(const host::Host& host,
                                                                    const AudioDevice& device,
                                                                    host::Direction direction);

}  // namespace tessaron::audio
