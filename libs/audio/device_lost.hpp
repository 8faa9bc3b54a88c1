// Reduces every failure that a stream's error callback reports to at most one DeviceLost event per
// stream, kept in the stream's slot until the UI thread takes it.
#pragma once

#include "audio/host/host.hpp"
#include "base/slot.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tessaron::audio {

enum class DeviceLostKind : std::uint8_t {
    Disconnected = 0,  // the device is no longer available
    Invalidated = 1,   // the stream has to be started again
    Backend = 2,       // any other failure
};

struct DeviceLost {
    std::string label;   // the device's unique label when the stream was built
    std::string detail;  // what went wrong
    DeviceLostKind kind = DeviceLostKind::Backend;

    friend bool operator==(const DeviceLost&, const DeviceLost&) = default;
};

// "{label}: {detail}"
std::string to_string(const DeviceLost& event);

// One per stream, shared by the stream record and its error callback; holds the first event.
using DeviceLostSlot = base::Slot<std::optional<DeviceLost>>;

// The context of one stream's error callback.
struct DeviceLostReporter {
    std::string label;
    std::shared_ptr<DeviceLostSlot> slot;
};

// The event kind a fault of `kind` raises; nothing for the faults that are ignored (a route change,
// a buffer underrun or overrun).
std::optional<DeviceLostKind> device_lost_kind(host::StreamFaultKind kind);

// The error callback of every capture and playback stream; runs on the layer's thread.
void on_stream_error(const DeviceLostReporter& reporter, host::StreamFault fault);

// on_stream_error bound to `reporter`, as a stream's error callback.
host::ErrorCallback stream_error_callback(DeviceLostReporter reporter);

// Stores `event` unless the slot already holds one: the first event since the slot was emptied wins.
void record_device_lost(DeviceLostSlot& slot, DeviceLost event);

// Takes the stored event out, leaving the slot empty. UI thread.
std::optional<DeviceLost> take_device_lost(DeviceLostSlot& slot);

}  // namespace tessaron::audio
