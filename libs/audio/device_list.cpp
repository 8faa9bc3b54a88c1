/*
 * Builds a list in three steps: filter the host's devices by direction, describe those that pass,
 * then label the survivors together. A device left out therefore never causes another one to be
 * numbered.
 */
#include "audio/device_list.hpp"

namespace tessaron::audio {

std::expected<std::vector<AudioDevice>, AudioError> list_devices(const host::Host& host,
                                                                 host::Direction direction) {
    auto devices = host.devices();
    if (!devices) {
        return std::unexpected(AudioError::backend(host::to_string(devices.error())));
    }
    std::vector<AudioDeviceInfo> kept;
    for (const auto& device : *devices) {
        // The configuration is asked for only when the direction fits, since reading it can mean
        // opening the device, as it does on ALSA.
        if (!device->supports(direction) || !device->default_config(direction)) {
            continue;
        }
        if (auto info = describe_device(*device)) {
            kept.push_back(std::move(*info));
        }
    }
    const std::vector<std::string> labels = unique_device_labels(kept);
    std::vector<AudioDevice> listed;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Labels and records share their indices, so nothing may be removed or reordered between
        // labelling and this loop.
        listed.push_back(AudioDevice{labels[i], std::move(kept[i].id), kept[i].host_kind, kept[i].has_clock});
    }
    return listed;
}

std::expected<std::vector<AudioDevice>, AudioError> list_input_devices(const host::Host& host) {
    return list_devices(host, host::Direction::Input);
}

std::expected<std::vector<AudioDevice>, AudioError> list_output_devices(const host::Host& host) {
    return list_devices(host, host::Direction::Output);
}

}  // namespace tessaron::audio
