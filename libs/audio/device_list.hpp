// The input and output device lists of a sound host, in the host's order, each labelled uniquely.
// UI thread.
#pragma once

#include "audio/audio_error.hpp"
#include "audio/device.hpp"
#include "audio/host/host.hpp"

#include <expected>
#include <vector>

namespace tessaron::audio {

// The host's devices that support `direction` and whose default configuration for it can be read;
// devices that fail a check are left out silently. Backend when the host cannot enumerate.
[[nodiscard]] std::expected<std::vector<AudioDevice>, AudioError> list_devices(const host::Host& host,
                                                                               host::Direction direction);

[[nodiscard]] std::expected<std::vector<AudioDevice>, AudioError> list_input_devices(const host::Host& host);
[[nodiscard]] std::expected<std::vector<AudioDevice>, AudioError> list_output_devices(const host::Host& host);

}  // namespace tessaron::audio
