// The host the program plays and records through: PulseAudio when its server answers within the
// probe time, else ALSA, so that a machine without a sound server still reaches its cards.
#pragma once

#include "audio/host/host.hpp"

#include <expected>
#include <memory>

namespace tessaron::audio::host {

// The PulseAudio host, else the ALSA host; an error only when neither can be set up. UI thread.
[[nodiscard]] std::expected<std::unique_ptr<Host>, HostError> open_default_host();

// Whether the user's PulseAudio server answers within PULSE_PROBE_TIMEOUT, never starting one:
// what the ALSA host asks before it opens a PCM of the PulseAudio plugin.
bool pulse_server_answers();

}  // namespace tessaron::audio::host
