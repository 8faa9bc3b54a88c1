// The ALSA host: every PCM the device hints list that opens, named by its hint's description, and
// the PCM named "default" as the default device of both directions.
#pragma once

#include "audio/host/host.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <utility>

namespace tessaron::audio::host {

// Whether a PulseAudio server answers now, asked without ever starting one.
using PulseServerProbe = std::function<bool()>;

class AlsaHost : public Host {
  public:
    // Loads the ALSA configuration; fails when it cannot be read. libasound's messages go where
    // route_sound_library_messages sends them. `pulse_server_answers` is asked at most once per
    // listing or lookup that meets a PCM of the PulseAudio plugin.
    [[nodiscard]] static std::expected<std::unique_ptr<AlsaHost>, HostError> create(
        PulseServerProbe pulse_server_answers);

    HostKind kind() const override { return HostKind::Alsa; }
    // The hinted PCMs that open in a direction their hint allows, in hint order; the others are
    // left out quietly, and so are those of the PulseAudio plugin while no server answers.
    [[nodiscard]] std::expected<std::vector<std::unique_ptr<Device>>, HostError> devices() const override;
    // The PCM named "default", when it opens in `direction`.
    [[nodiscard]] std::expected<std::unique_ptr<Device>, HostError> default_device(
        Direction direction) const override;
    // Any PCM by its name, hinted or not, when it opens.
    std::unique_ptr<Device> find_device(const DeviceId& id) const override;

  private:
    explicit AlsaHost(PulseServerProbe pulse_server_answers)
        : m_pulse_server_answers(std::move(pulse_server_answers)) {}

    PulseServerProbe m_pulse_server_answers;
};

}  // namespace tessaron::audio::host
