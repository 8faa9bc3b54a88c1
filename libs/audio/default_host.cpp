/*
 * Keeps the PulseAudio connection if it comes up and otherwise builds the ALSA host around the
 * probe below, so only an ALSA failure reaches the caller.
 */
#include "audio/default_host.hpp"

#include "audio/host/alsa/alsa_host.hpp"
#include "audio/host/pulse/pulse_connection.hpp"
#include "audio/host/pulse/pulse_host.hpp"

namespace tessaron::audio::host {

std::expected<std::unique_ptr<Host>, HostError> open_default_host() {
    if (auto pulse = PulseHost::connect()) {
        return std::unique_ptr<Host>(std::move(*pulse));
    }
    // The probe is passed as a function, not as a result.
    auto alsa = AlsaHost::create(pulse_server_answers);
    if (!alsa) {
        return std::unexpected(alsa.error());
    }
    return std::unique_ptr<Host>(std::move(*alsa));
}

bool pulse_server_answers() {
    return PulseConnection::connect(PULSE_PROBE_TIMEOUT, PULSE_ANSWER_DEADLINE).has_value();
}

}  // namespace tessaron::audio::host
