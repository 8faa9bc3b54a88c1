// A sound host made of plain data, for unit tests: devices with chosen names, configurations and
// failures, and streams whose callbacks the test drives by hand on its own thread.
#pragma once

#include "audio/host/host.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::audio::host {

// What a fake device offers in one direction.
struct FakeDirection {
    bool supported = false;
    std::expected<StreamConfig, HostError> default_config =
        std::unexpected(HostError{StreamFaultKind::ConfigurationNotSupported, std::nullopt});
    std::expected<std::vector<SupportedStreamConfigRange>, HostError> ranges =
        std::vector<SupportedStreamConfigRange>{};
};

struct FakeDeviceSpec {
    std::string id;
    std::string name;
    std::optional<std::string> driver;
    bool id_fails = false;
    bool description_fails = false;
    bool has_clock = true;
    FakeDirection input;
    FakeDirection output;
    std::optional<HostError> build_error;  // every stream build fails with this
    std::optional<HostError> play_error;   // play() of its streams fails with this
};

// One stream built on a fake device, as the test sees it.
class FakeStreamControl {
  public:
    Direction direction;
    StreamSettings settings;
    std::string device_id;
    bool playing = false;
    bool dropped = false;

    // Run the stream's callbacks as the layer's thread would; nothing happens once it is dropped.
    void deliver_input(const InputData& data);
    void request_output(const OutputData& data);
    void report(StreamFault fault);

  private:
    friend class FakeDevice;
    friend class FakeStream;
    InputDataCallback m_on_input;
    OutputDataCallback m_on_output;
    ErrorCallback m_on_error;
    std::optional<HostError> m_play_error;
};

struct FakeHostState {
    HostKind kind = HostKind::PulseAudio;
    std::vector<FakeDeviceSpec> devices;
    std::optional<HostError> enumeration_error;
    std::optional<std::string> default_input;                 // device id
    std::optional<std::string> default_output;                // device id
    std::vector<std::shared_ptr<FakeStreamControl>> streams;  // every stream built, in order
};

class FakeHost : public Host {
  public:
    explicit FakeHost(HostKind kind = HostKind::PulseAudio);

    // The host's data; tests change it freely between calls.
    FakeHostState& state() { return *m_state; }

    HostKind kind() const override;
    [[nodiscard]] std::expected<std::vector<std::unique_ptr<Device>>, HostError> devices() const override;
    [[nodiscard]] std::expected<std::unique_ptr<Device>, HostError> default_device(
        Direction direction) const override;

  private:
    std::shared_ptr<FakeHostState> m_state;
};

}  // namespace tessaron::audio::host
