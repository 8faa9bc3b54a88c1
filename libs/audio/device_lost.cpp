/*
 * Condenses a stream's faults into one stored event. The callback classifies a fault, drops the
 * ignored kinds and records the rest in the slot it shares with the stream's owner; taking the
 * event empties the slot for the next one. Reads and writes of the slot go through its lock, as
 * the two sides run on different threads.
 */
#include "audio/device_lost.hpp"

#include <utility>

namespace tessaron::audio {

std::string to_string(const DeviceLost& event) {
    return event.label + ": " + event.detail;
}

std::optional<DeviceLostKind> device_lost_kind(host::StreamFaultKind kind) {
    using host::StreamFaultKind;
    switch (kind) {
        case StreamFaultKind::RouteChanged:
        case StreamFaultKind::BufferXrun:
            return std::nullopt;
        case StreamFaultKind::DeviceNotAvailable:
            return DeviceLostKind::Disconnected;
        case StreamFaultKind::ConfigurationInvalidated:
            return DeviceLostKind::Invalidated;
        // Kinds not named above count as failures, so a kind added later is reported rather than
        // silently dropped.
        default:
            return DeviceLostKind::Backend;
    }
}

void on_stream_error(const DeviceLostReporter& reporter, host::StreamFault fault) {
    const auto kind = device_lost_kind(fault.kind);
    if (!kind) {
        return;
    }
    std::string detail =
        fault.message ? std::move(*fault.message) : std::string(host::description(fault.kind));
    record_device_lost(*reporter.slot, DeviceLost{reporter.label, std::move(detail), *kind});
}

host::ErrorCallback stream_error_callback(DeviceLostReporter reporter) {
    // The callback owns its reporter, whose shared pointer keeps the slot alive as long as the
    // callback exists.
    return [reporter = std::move(reporter)](host::StreamFault fault) {
        on_stream_error(reporter, std::move(fault));
    };
}

void record_device_lost(DeviceLostSlot& slot, DeviceLost event) {
    slot.lock_ignoring_poison([&event](std::optional<DeviceLost>& stored) {
        if (!stored) {
            stored = std::move(event);
        }
    });
}

std::optional<DeviceLost> take_device_lost(DeviceLostSlot& slot) {
    // Reading and clearing happen under one lock, so an event recorded meanwhile cannot be wiped
    // unseen.
    return slot.lock_ignoring_poison(
        [](std::optional<DeviceLost>& stored) { return std::exchange(stored, std::nullopt); });
}

}  // namespace tessaron::audio
