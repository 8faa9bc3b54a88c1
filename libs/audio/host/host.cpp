/*
 * Finds a device by listing them afresh and comparing ids; one whose id cannot be read is skipped
 * rather than ending the search.
 */
#include "audio/host/host.hpp"

namespace tessaron::audio::host {

std::unique_ptr<Device> Host::find_device(const DeviceId& id) const {
    auto listed = devices();
    if (!listed) {
        return nullptr;
    }
    for (std::unique_ptr<Device>& device : *listed) {
        const auto device_id = device->id();
        if (device_id && *device_id == id) {
            return std::move(device);
        }
    }
    return nullptr;
}

}  // namespace tessaron::audio::host
