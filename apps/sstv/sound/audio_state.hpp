// The application's audio record and the road from a chosen input device to a running receive
// thread: start-up selects the devices, start_reception opens the capture stream and starts the
// thread on it, refresh_audio_devices re-reads the lists. UI thread only; never shared.
#pragma once

#include "audio/device.hpp"
#include "audio/host/host.hpp"
#include "audio/open_capture.hpp"
#include "sstv_rx/session/receive_snapshot.hpp"
#include "values/app_error.hpp"
#include "worker/receive/receive_handle.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::app {

using audio::CaptureStream;

struct AudioState {
    std::unique_ptr<audio::host::Host> host;  // every device look-up goes through it until exit
    std::optional<CaptureStream> capture;
    rx::ReceiveSnapshot snapshot;  // the frame loop's copy of the latest one
    std::vector<audio::AudioDevice> inputs;
    std::vector<audio::AudioDevice> outputs;
    std::optional<audio::AudioDevice> selected_input;
    std::optional<audio::AudioDevice> selected_output;
    // The devices selected when a stream was lost, until the device-lost dialog closes: an
    // unplugged sound card is no longer selected once the lists are re-read, and Retry looks for
    // it again, its input and its output together.
    std::optional<audio::AudioDevice> lost_input;
    std::optional<audio::AudioDevice> lost_output;
    // The streams the device-lost dialog reports stopped and Retry has not reopened yet.
    bool capture_lost = false;
    bool output_lost = false;
    std::optional<AppError> last_error;  // shown by the status bar
    // Declared after `capture`, so the receive thread is joined before its stream stops.
    std::optional<ReceiveHandle> receiver;
    // Pictures the receive threads handed out that the frame loop has not taken yet, oldest first:
    // a thread that stops hands out its last one after the frame loop last looked.
    std::vector<rx::ReceivedPicture> finished_pictures;
    // Bumped whenever reception is restarted or stopped, so the frame loop notices.
    std::uint64_t capture_generation = 0;
    std::optional<rx::RepaintRequest> repaint;
    // The App's copies of the receive controls.
    bool hold = false;
    rx::ReceiveSettings receive;
    // What every receive thread started on this state runs.
    ReceiveThreadBody receive_body;
};

struct AudioStartSettings {
    std::optional<std::string> input_label;   // the settings' input-device
    std::optional<std::string> output_label;  // the settings' output-device
    rx::ReceiveSettings receive;              // the settings' receive options; the mode is VIS only
};

// Lists the devices of `host`, selects an input and an output device (configured label, else the
// host's default, else the first listed) and starts reception on the input. Cannot fail: failures
// end up in `last_error`.
AudioState start_audio_input(std::unique_ptr<audio::host::Host> host, const AudioStartSettings& settings,
                             std::optional<rx::RepaintRequest> repaint, ReceiveThreadBody receive_body);

// Stops any reception under way, then opens a capture stream on `device` and starts the receive
// thread on it. On failure neither is left and the error is in `last_error`.
void start_reception(AudioState& state, const audio::AudioDevice& device);

// Stops and joins the receive thread, if any; a picture it hands out on its way out joins
// `finished_pictures`. The capture stream is left as it is.
void stop_receive_thread(AudioState& state);

// Stops reception: the receive thread as stop_receive_thread does, then the capture stream; the
// snapshot empties and the capture generation moves on.
void stop_reception(AudioState& state);

// Asks the receive thread to throw the picture in progress away and start over; the receive error
// shown so far goes with it.
void reset_reception(AudioState& state);

// Re-reads both device lists, keeping the old ones when the host cannot list, and drops selections
// no longer listed with the same host kind, id and label.
void refresh_audio_devices(AudioState& state);

// Selects the lost input and output again where none is selected and the device is listed again
// with the same host kind, id and label.
void reselect_lost_devices(AudioState& state);

}  // namespace tessaron::app
