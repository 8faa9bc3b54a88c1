// Opening the output stream for a transmission or tone: the part of the application state it
// reads and writes, kept together so that the application state can hold it as it is.
// UI thread only.
#pragma once

#include "audio/device.hpp"
#include "audio/host/host.hpp"
#include "audio/playback.hpp"
#include "base/atomic_float.hpp"
#include "sound/playback_watch.hpp"
#include "worker/rig/rig_handle.hpp"
#include "worker/transmit/transmit_status.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tessaron::app {

struct TransmitOutput {
    std::optional<audio::PlaybackStream> output_stream;
    bool playback_started = false;
    // From the start of playback to the end of the transmission or tone.
    std::optional<PlaybackWatch> playback_watch;
    // The application's copy of the worker's status.
    TransmitStatus transmit_status{.phase = TransmitPhase::Idle};
    bool keyed = false;  // Key was sent and Unkey is still due
    // clamp(volume, 0, 1)², read by the tone and picture threads for every chunk.
    std::shared_ptr<base::AtomicFloat> gain = std::make_shared<base::AtomicFloat>(0.0f);
};

// The gain cell's value for a transmit level: clamp(volume, 0, 1)², 0 for NaN.
float transmit_gain(float volume);

// Opens a stream on `selected_output` without starting it and returns the writer for the worker.
// On success the transmit status starts over in Preparing, `last_error` is cleared, the previous
// stream is dropped once the new one is built, the gain is set from `volume` and, when `rig` is
// given, its failure is cleared and Key is sent. On failure the error's text goes to `last_error`,
// nothing is returned and nothing else changes.
std::optional<audio::PlaybackWriter> open_output_stream(
    TransmitOutput& output, const audio::host::Host& host,
    const std::optional<audio::AudioDevice>& selected_output, float volume, RigHandle* rig,
    std::optional<std::string>& last_error);

}  // namespace tessaron::app
