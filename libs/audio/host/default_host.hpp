// The host the program plays and records through: PulseAudio when its server answers within the
// probe time. This is where the ALSA host comes in as the fallback for a machine without a server.
#pragma once

#include "audio/host/host.hpp"

#include <expected>
#include <memory>

namespace tessaron::audio::host {

// The PulseAudio host, or why no host could be set up. UI thread.
std::expected<std::unique_ptr<Host>, HostError> open_default_host();

}  // namespace tessaron::audio::host
