// The host the program plays and records through: PulseAudio when its server answers within the
// probe time. The ALSA host is the fallback once it exists; until then a silent server is an error.
#pragma once

#include "audio/host/host.hpp"

#include <expected>
#include <memory>

namespace tessaron::audio::host {

std::expected<std::unique_ptr<Host>, HostError> open_default_host();

}  // namespace tessaron::audio::host
