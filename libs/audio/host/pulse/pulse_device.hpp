// One PulseAudio sink or source as the server described it when the devices were listed. A sink
// plays (output only), a source records (input only).
#pragma once

#include "audio/host/host.hpp"
#include "audio/host/pulse/pulse_connection.hpp"

#include <pulse/introspect.h>

#include <memory>
#include <string>
#include <vector>

namespace tessaron::audio::host {

// Buffer sizes a PulseAudio stream accepts, in frames.
inline constexpr BufferSizeRange PULSE_BUFFER_FRAMES{64, 192'000};

struct PulseDeviceInfo {
    Direction direction = Direction::Output;  // sink: output, source: input
    std::string name;                         // the sink or source name, its id
    std::string description;                  // as the server gives it, possibly not UTF-8
    pa_sample_spec sample_spec{};
};

PulseDeviceInfo sink_device_info(const pa_sink_info& info);
PulseDeviceInfo source_device_info(const pa_source_info& info);

class PulseDevice : public Device {
  public:
    PulseDevice(std::shared_ptr<PulseConnection> connection, PulseDeviceInfo info)
        : m_connection(std::move(connection)), m_info(std::move(info)) {}

    [[nodiscard]] std::expected<DeviceId, HostError> id() const override;
    [[nodiscard]] std::expected<DeviceDescription, HostError> description() const override;
    bool supports(Direction direction) const override { return direction == m_info.direction; }
    [[nodiscard]] std::expected<StreamConfig, HostError> default_config(Direction direction) const override;
    // The device's channel count in every format libpulse converts for us, native format first,
    // at any rate up to PA_RATE_MAX.
    [[nodiscard]] std::expected<std::vector<SupportedStreamConfigRange>, HostError> supported_configs(
        Direction direction) const override;
    [[nodiscard]] std::expected<std::unique_ptr<Stream>, HostError> build_input_stream(
        const StreamSettings& settings, InputDataCallback on_data, ErrorCallback on_error) const override;
    [[nodiscard]] std::expected<std::unique_ptr<Stream>, HostError> build_output_stream(
        const StreamSettings& settings, OutputDataCallback on_data, ErrorCallback on_error) const override;

  private:
    std::shared_ptr<PulseConnection> m_connection;
    PulseDeviceInfo m_info;
};

}  // namespace tessaron::audio::host
