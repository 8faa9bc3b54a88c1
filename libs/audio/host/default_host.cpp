/*
 * Tries PulseAudio first and turns to ALSA when that fails; the PulseAudio error is dropped, so a
 * caller left without a host sees ALSA's.
 */
#include "audio/host/default_host.hpp"

#include "audio/host/alsa/alsa_host.hpp"
#include "audio/host/pulse/pulse_host.hpp"

namespace tessaron::audio::host {

std::expected<std::unique_ptr<Host>, HostError> open_default_host() {
    if (auto pulse = PulseHost::connect()) {
        return std::unique_ptr<Host>(std::move(*pulse));
    }
    auto alsa = AlsaHost::create();
    if (!alsa) {
        return std::unexpected(alsa.error());
    }
    return std::unique_ptr<Host>(std::move(*alsa));
}

}  // namespace tessaron::audio::host
