/*
 * Chooses the audio input and output devices and runs reception: a capture stream paired with a
 * receive thread that reads from it. start_audio_input builds the AudioState, and the other
 * functions change it in place. Starting goes through stop_reception first, so one state holds at
 * most one receiver and one capture stream. After a change of devices, refresh_audio_devices must
 * run before reselect_lost_devices, which looks in the lists the refresh has stored. Neither of
 * these two starts or stops reception; that is left to the caller.
 */
#include "sound/audio_state.hpp"

#include "audio/capture.hpp"
#include "audio/device_list.hpp"
#include "audio/open_capture.hpp"

#include <algorithm>
#include <expected>
#include <utility>

namespace tessaron::app {
namespace {

using audio::AudioDevice;
using audio::AudioError;
using audio::host::Direction;

// The label counts as well as the id, so a device listed again under another label is a different
// device here.
bool same_device(const AudioDevice& a, const AudioDevice& b) {
    return a.host_kind == b.host_kind && a.id == b.id && a.label == b.label;
}

bool still_listed(const AudioDevice& device, const std::vector<AudioDevice>& list) {
    return std::ranges::any_of(list, [&](const AudioDevice& entry) { return same_device(entry, device); });
}

[[nodiscard]] std::expected<std::vector<AudioDevice>, AudioError> list_direction(
    const audio::host::Host& host, Direction direction) {
    return direction == Direction::Input ? audio::list_input_devices(host) : audio::list_output_devices(host);
}

// The host's default device as its list labels it; nothing when any step fails.
std::optional<AudioDevice> host_default(const audio::host::Host& host, Direction direction) {
    const auto device = host.default_device(direction);
    if (!device) {
        return std::nullopt;
    }
    const auto identity = (*device)->id();
    if (!identity) {
        return std::nullopt;
    }
    // The default device yields only its host kind and id here; the label and the clock flag come
    // from the matching list entry.
    const auto listed = list_direction(host, direction);
    if (!listed) {
        return std::nullopt;
    }
    const auto found = std::ranges::find_if(*listed, [&](const AudioDevice& entry) {
        return entry.host_kind == identity->host_kind && entry.id == identity->id;
    });
    if (found == listed->end()) {
        return std::nullopt;
    }
    return *found;
}

// The configured label, else the host's default, else the first listed device; a device without a
// clock is taken only when the user named it, since it would run its threads flat out.
std::optional<AudioDevice> select_device(const audio::host::Host& host, Direction direction,
                                         const std::vector<AudioDevice>& list,
                                         const std::optional<std::string>& label) {
    // A label that is no longer listed is not an error: the choice falls through to the default
    // device.
    if (label) {
        const auto configured =
            std::ranges::find_if(list, [&](const AudioDevice& entry) { return entry.label == *label; });
        if (configured != list.end()) {
            return *configured;
        }
    }
    if (const auto fallback = host_default(host, direction)) {
        const auto listed = std::ranges::find_if(
            list, [&](const AudioDevice& entry) { return entry.has_clock && same_device(entry, *fallback); });
        if (listed != list.end()) {
            return *listed;
        }
    }
    // With no usable default, list order decides: for a clockless entry followed by two with
    // clocks, the second entry is taken.
    const auto first = std::ranges::find_if(list, &AudioDevice::has_clock);
    if (first != list.end()) {
        return *first;
    }
    return std::nullopt;
}

}  // namespace

AudioState start_audio_input(std::unique_ptr<audio::host::Host> host, const AudioStartSettings& settings,
                             std::optional<rx::RepaintRequest> repaint, ReceiveThreadBody receive_body) {
    AudioState state;
    state.host = std::move(host);
    auto inputs = audio::list_input_devices(*state.host);
    auto outputs = audio::list_output_devices(*state.host);
    if (inputs) {
        state.inputs = std::move(*inputs);
    }
    if (outputs) {
        state.outputs = std::move(*outputs);
    }
    // A failed listing leaves its list empty, so nothing is selected for that direction, whatever
    // label is configured.
    state.selected_input = select_device(*state.host, Direction::Input, state.inputs, settings.input_label);
    state.selected_output =
        select_device(*state.host, Direction::Output, state.outputs, settings.output_label);
    if (!inputs) {
        state.last_error = AppError::audio(std::move(inputs.error()));
    } else if (!outputs) {
        state.last_error = AppError::audio(std::move(outputs.error()));
    }
    // These must be in the state before start_reception, which hands them to the new thread.
    state.repaint = std::move(repaint);
    state.receive = settings.receive;
    state.receive_body = std::move(receive_body);
    if (state.selected_input) {
        const AudioDevice input = *state.selected_input;
        start_reception(state, input);
    }
    return state;
}

void stop_receive_thread(AudioState& state) {
    if (!state.receiver) {
        return;
    }
    // The thread's last snapshot can hold a picture nobody has taken yet; it is kept in
    // finished_pictures, since the receiver is gone after this.
    std::optional<rx::ReceiveSnapshot> last = state.receiver->join();
    state.receiver.reset();
    if (last && last->picture) {
        state.finished_pictures.push_back(std::move(*last->picture));
    }
}

// Keeps the thread and the capture stream running, and clears only the error of the stored
// snapshot. Without a receiver it does nothing.
void reset_reception(AudioState& state) {
    if (state.receiver) {
        state.receiver->request_reset();
        state.snapshot.error.reset();
    }
}

void stop_reception(AudioState& state) {
    // The thread is joined while its capture stream still exists; only then is the stream dropped.
    stop_receive_thread(state);
    state.capture.reset();
    state.snapshot = rx::empty_receive_snapshot();
    // Counts up even when nothing was running, and so once for each start_reception: from 4 to 5
    // whether or not the device then opens.
    ++state.capture_generation;
}

void start_reception(AudioState& state, const AudioDevice& device) {
    stop_reception(state);

    auto opened = audio::open_capture(*state.host, device);
    // On failure the earlier reception is already gone: receiver and capture stay empty, and the
    // selected input is left as it was.
    if (!opened) {
        state.last_error = AppError::audio(std::move(opened.error()));
        return;
    }
    // The hold goes in with the settings: a thread started under a transmission must not hear it.
    state.receiver.emplace(ReceiveHandle::start(std::move(opened->reader), opened->stream.sample_rate,
                                                state.receive, state.hold, state.repaint,
                                                state.receive_body));
    // Moved only now, because the thread's start above still reads the stream's sample rate.
    state.capture.emplace(std::move(opened->stream));
    state.last_error.reset();
}

// A listing that fails keeps the previous list, so a selection found in that list survives, and
// last_error is not touched.
void refresh_audio_devices(AudioState& state) {
    if (auto inputs = audio::list_input_devices(*state.host)) {
        state.inputs = std::move(*inputs);
    }
    if (auto outputs = audio::list_output_devices(*state.host)) {
        state.outputs = std::move(*outputs);
    }
    if (state.selected_input && !still_listed(*state.selected_input, state.inputs)) {
        state.selected_input.reset();
    }
    if (state.selected_output && !still_listed(*state.selected_output, state.outputs)) {
        state.selected_output.reset();
    }
}

// A lost device returns only while its direction has no selection, so a device chosen in the
// meantime is kept.
void reselect_lost_devices(AudioState& state) {
    if (!state.selected_input && state.lost_input && still_listed(*state.lost_input, state.inputs)) {
        state.selected_input = state.lost_input;
    }
    if (!state.selected_output && state.lost_output && still_listed(*state.lost_output, state.outputs)) {
        state.selected_output = state.lost_output;
    }
}

}  // namespace tessaron::app
