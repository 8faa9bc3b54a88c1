/*
 * Connects a device to a reader: the path's writer moves into the data callback, and its reader
 * goes back to the caller with the running stream. A failed step returns at once, and the locals
 * release what was built so far.
 */
#include "audio/open_capture.hpp"

#include "audio/stream_choice.hpp"

#include <optional>
#include <utility>

namespace tessaron::audio {

std::expected<OpenedCapture, AudioError> open_capture(const host::Host& host, const AudioDevice& device) {
    auto choice = choose_stream(host, device, host::Direction::Input);
    if (!choice) {
        return std::unexpected(std::move(choice.error()));
    }
    const host::StreamConfig& default_config = choice->default_config;
    CapturePath path = new_capture_path(default_config.channels);
    // Shared by the error callback and the returned stream, so a loss reported by one is visible
    // through the other.
    auto slot = std::make_shared<DeviceLostSlot>();
    auto on_data = capture_callback(default_config.sample_format, std::move(path.writer));
    if (!on_data) {
        return std::unexpected(AudioError::no_usable_config(device.label));
    }
    const host::StreamSettings settings{default_config.channels, choice->rate, std::nullopt,
                                        default_config.sample_format};
    auto stream = choice->device->build_input_stream(
        settings, std::move(*on_data), stream_error_callback(DeviceLostReporter{device.label, slot}));
    if (!stream) {
        return std::unexpected(AudioError::backend(host::to_string(stream.error())));
    }
    // A stream that was built but would not start is destroyed on this return, since `stream`
    // still owns it.
    if (auto played = (*stream)->play(); !played) {
        return std::unexpected(AudioError::backend(host::to_string(played.error())));
    }
    return OpenedCapture{
        CaptureStream{std::move(*stream), std::move(slot), choice->rate, default_config.channels},
        std::move(path.reader),
    };
}

}  // namespace tessaron::audio
