#include "audio/host/default_host.hpp"

#include "audio/host/pulse/pulse_host.hpp"

namespace tessaron::audio::host {

std::expected<std::unique_ptr<Host>, HostError> open_default_host() {
    auto pulse = PulseHost::connect();
    if (!pulse) {
        return std::unexpected(pulse.error());
    }
    return std::unique_ptr<Host>(std::move(*pulse));
}

}  // namespace tessaron::audio::host
