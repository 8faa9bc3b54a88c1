/*
 * Serves devices and streams out of one FakeHostState, shared by the host and the devices it hands
 * out. A device keeps only an index and reads its spec on each call, so a test's later changes
 * reach devices already handed out. Building a stream creates a FakeStreamControl, records it in
 * the host's list and wraps it in a FakeStream for the caller. The test then runs the callbacks
 * through the control until the stream is destroyed.
 */
#include "audio/testing/fake_host.hpp"

#include <utility>

namespace tessaron::audio::host {

// On a control built for output the input callback is empty, so this does nothing; request_output
// mirrors it for input.
void FakeStreamControl::deliver_input(const InputData& data) {
    if (!dropped && m_on_input) {
        m_on_input(data);
    }
}

void FakeStreamControl::request_output(const OutputData& data) {
    if (!dropped && m_on_output) {
        m_on_output(data);
    }
}

// Works for both directions, since new_control sets the error callback for either.
void FakeStreamControl::report(StreamFault fault) {
    if (!dropped && m_on_error) {
        m_on_error(std::move(fault));
    }
}

// The caller's end of a stream: destroying it is what ends delivery, while the control lives on in
// the host's list for the test to inspect.
class FakeStream : public Stream {
  public:
    explicit FakeStream(std::shared_ptr<FakeStreamControl> control) : m_control(std::move(control)) {}

    ~FakeStream() override {
        m_control->dropped = true;
        // The control outlives the stream, so the callbacks are cleared to release whatever they
        // captured.
        m_control->m_on_input = nullptr;
        m_control->m_on_output = nullptr;
        m_control->m_on_error = nullptr;
    }

    [[nodiscard]] std::expected<void, HostError> play() override {
        // The error is copied, so repeated calls fail alike, and `playing` stays false.
        if (m_control->m_play_error) {
            return std::unexpected(*m_control->m_play_error);
        }
        m_control->playing = true;
        return {};
    }

  private:
    std::shared_ptr<FakeStreamControl> m_control;
};

// A view of one entry in the host's device list. Sharing the state keeps that list alive even
// after the FakeHost is gone.
class FakeDevice : public Device {
  public:
    FakeDevice(std::shared_ptr<FakeHostState> host, std::size_t index)
        : m_host(std::move(host)), m_index(index) {}

    [[nodiscard]] std::expected<DeviceId, HostError> id() const override {
        if (spec().id_fails) {
            return std::unexpected(HostError{StreamFaultKind::DeviceNotAvailable, std::nullopt});
        }
        return DeviceId{m_host->kind, spec().id};
    }

    [[nodiscard]] std::expected<DeviceDescription, HostError> description() const override {
        if (spec().description_fails) {
            return std::unexpected(HostError{StreamFaultKind::DeviceNotAvailable, std::nullopt});
        }
        return DeviceDescription{spec().name, spec().driver};
    }

    bool supports(Direction direction) const override { return side(direction).supported; }
    bool has_clock() const override { return spec().has_clock; }

    [[nodiscard]] std::expected<StreamConfig, HostError> default_config(Direction direction) const override {
        return side(direction).default_config;
    }

    [[nodiscard]] std::expected<std::vector<SupportedStreamConfigRange>, HostError> supported_configs(
        Direction direction) const override {
        return side(direction).ranges;
    }

    [[nodiscard]] std::expected<std::unique_ptr<Stream>, HostError> build_input_stream(
        const StreamSettings& settings, InputDataCallback on_data, ErrorCallback on_error) const override {
        // A failed build returns before `on_data` is attached and leaves no control behind.
        auto control = new_control(Direction::Input, settings, std::move(on_error));
        if (!control) {
            return std::unexpected(control.error());
        }
        (*control)->m_on_input = std::move(on_data);
        return std::make_unique<FakeStream>(*control);
    }

    [[nodiscard]] std::expected<std::unique_ptr<Stream>, HostError> build_output_stream(
        const StreamSettings& settings, OutputDataCallback on_data, ErrorCallback on_error) const override {
        auto control = new_control(Direction::Output, settings, std::move(on_error));
        if (!control) {
            return std::unexpected(control.error());
        }
        (*control)->m_on_output = std::move(on_data);
        return std::make_unique<FakeStream>(*control);
    }

  private:
    // The lookup is by position, so inserting or removing entries makes an existing device
    // describe another one, and at() throws once the index is past the end.
    const FakeDeviceSpec& spec() const { return m_host->devices.at(m_index); }

    const FakeDirection& side(Direction direction) const {
        return direction == Direction::Input ? spec().input : spec().output;
    }

    [[nodiscard]] std::expected<std::shared_ptr<FakeStreamControl>, HostError> new_control(
        Direction direction, const StreamSettings& settings, ErrorCallback on_error) const {
        // Checked before the control exists, so the host's list holds successful builds only.
        if (spec().build_error) {
            return std::unexpected(*spec().build_error);
        }
        auto control = std::make_shared<FakeStreamControl>();
        control->direction = direction;
        control->settings = settings;
        // Taken straight from the spec, so it is filled in even when id() is set to fail.
        control->device_id = spec().id;
        control->m_on_error = std::move(on_error);
        // Copied at build time: changing the spec's play_error later affects only streams built
        // afterwards.
        control->m_play_error = spec().play_error;
        m_host->streams.push_back(control);
        return control;
    }

    std::shared_ptr<FakeHostState> m_host;
    std::size_t m_index;
};

FakeHost::FakeHost(HostKind kind) : m_state(std::make_shared<FakeHostState>()) {
    m_state->kind = kind;
}

HostKind FakeHost::kind() const {
    return m_state->kind;
}

// Makes new device objects on each call, in list order, each tied to its index at that moment. An
// enumeration error replaces the whole list.
std::expected<std::vector<std::unique_ptr<Device>>, HostError> FakeHost::devices() const {
    if (m_state->enumeration_error) {
        return std::unexpected(*m_state->enumeration_error);
    }
    std::vector<std::unique_ptr<Device>> listed;
    for (std::size_t index = 0; index < m_state->devices.size(); ++index) {
        listed.push_back(std::make_unique<FakeDevice>(m_state, index));
    }
    return listed;
}

std::expected<std::unique_ptr<Device>, HostError> FakeHost::default_device(Direction direction) const {
    const auto& wanted = direction == Direction::Input ? m_state->default_input : m_state->default_output;
    // An unset default skips the loop and ends in the same error as an id that no device has. With
    // duplicate ids the first device wins. enumeration_error is not consulted, so a default can be
    // found while listing fails.
    for (std::size_t index = 0; wanted && index < m_state->devices.size(); ++index) {
        if (m_state->devices[index].id == *wanted) {
            return std::make_unique<FakeDevice>(m_state, index);
        }
    }
    return std::unexpected(HostError{StreamFaultKind::DeviceNotAvailable, std::nullopt});
}

}  // namespace tessaron::audio::host
