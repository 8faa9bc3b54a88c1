// What the sound layer reports when an operation or a running stream fails: one of fourteen kinds
// and an optional message from the back end. Layer operations fail with the same value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::audio::host {

enum class StreamFaultKind : std::uint8_t {
    DeviceBusy = 0,
    RouteChanged = 1,
    DeviceNotAvailable = 2,
    HostNotAvailable = 3,
    InvalidArgument = 4,
    PermissionDenied = 5,
    RealtimeDenied = 6,
    ResourceLimit = 7,
    ConfigurationInvalidated = 8,
    ConfigurationNotSupported = 9,
    OperationNotSupported = 10,
    BufferXrun = 11,
    UnclassifiedBackend = 12,
    Other = 13,
};

struct StreamFault {
    StreamFaultKind kind = StreamFaultKind::Other;
    std::optional<std::string> message;

    friend bool operator==(const StreamFault&, const StreamFault&) = default;
};

// Every fallible layer operation reports a fault of the same shape.
using HostError = StreamFault;

// The fixed sentence that describes `kind`.
std::string_view description(StreamFaultKind kind);

// The fault's message when it has one, else its kind's description.
std::string to_string(const StreamFault& fault);

}  // namespace tessaron::audio::host
