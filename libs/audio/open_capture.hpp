// Opens and starts a capture stream on an input device, beside open_playback: the same device
// look-up and rate choice, then the capture path whose reader goes to the receive thread. UI thread.
#pragma once

#include "audio/audio_error.hpp"
#include "audio/capture.hpp"
#include "audio/device.hpp"
#include "audio/device_lost.hpp"
#include "audio/host/host.hpp"

#include <cstdint>
#include <expected>
#include <memory>

namespace tessaron::audio {

// A running capture stream; dropping it stops the stream, so its callbacks end.
struct CaptureStream {
    std::unique_ptr<host::Stream> stream;
    std::shared_ptr<DeviceLostSlot> device_lost;
    std::uint32_t sample_rate = 0;  // Hz
    std::uint16_t channels = 0;
};

struct OpenedCapture {
    CaptureStream stream;
    CaptureReader reader;
};

// Builds the stream with the default channel count and format, the chosen rate and the layer's
// buffer size, and starts it. Errors name the device by its label: NoDevice, NoUsableConfig (also
// for a format the capture path cannot convert), Backend when the layer refuses to build or start.
[[nodiscard]] std::expected<OpenedCapture, AudioError> open_capture(const host::Host& host,
                                                                    const AudioDevice& device);

}  // namespace tessaron::audio
