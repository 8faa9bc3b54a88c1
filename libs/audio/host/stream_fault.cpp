/*
 * Turns a fault into text that callers can show or wrap. A back end's own message wins; without
 * one, the kind selects a fixed sentence. open_capture and open_playback put the result into their
 * Backend errors, so the wording here reaches whoever reads those.
 */
#include "audio/host/stream_fault.hpp"

namespace tessaron::audio::host {

// The view points at a string literal, which lives as long as the program, so a caller may keep it
// without copying. The switch has no default, so a compiler that checks enum switches can point
// out a kind added without a sentence.
std::string_view description(StreamFaultKind kind) {
    switch (kind) {
        case StreamFaultKind::DeviceBusy:
            return "The requested device is temporarily busy. Another application or stream may be using "
                   "it.";
        case StreamFaultKind::RouteChanged:
            return "The audio route changed. The stream was automatically rerouted to a different device.";
        case StreamFaultKind::DeviceNotAvailable:
            return "The requested audio device is not available. It may have been disconnected.";
        case StreamFaultKind::HostNotAvailable:
            return "The requested audio host is not available. The subsystem or daemon may not be installed "
                   "or running.";
        case StreamFaultKind::InvalidArgument:
            return "Invalid input or argument.";
        case StreamFaultKind::PermissionDenied:
            return "Permission denied. Grant the required access and retry.";
        case StreamFaultKind::RealtimeDenied:
            return "Real-time scheduling was refused for the audio thread. Audio may be subject to increased "
                   "latency or glitches under load.";
        case StreamFaultKind::ResourceLimit:
            return "An OS resource limit was reached. Freeing resources and retrying may succeed.";
        case StreamFaultKind::ConfigurationInvalidated:
            return "The stream configuration is no longer valid and must be rebuilt.";
        case StreamFaultKind::ConfigurationNotSupported:
            return "The requested stream configuration is not supported by the device.";
        case StreamFaultKind::OperationNotSupported:
            return "The requested operation is not supported.";
        case StreamFaultKind::BufferXrun:
            return "A buffer underrun or overrun occurred.";
        case StreamFaultKind::UnclassifiedBackend:
            return "The audio backend returned an unclassified error.";
        case StreamFaultKind::Other:
            return "An error occurred.";
    }
    // Reached only by a value outside the named kinds, such as 14 cast to the enum.
    return "An error occurred.";
}

std::string to_string(const StreamFault& fault) {
    // Tests that a message is present, not that it has text: an empty one is returned as it is.
    if (fault.message) {
        return *fault.message;
    }
    return std::string(description(fault.kind));
}

}  // namespace tessaron::audio::host
