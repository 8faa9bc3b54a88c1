#include "app/device_lost_retry.hpp"

#include <utility>

#include "app/app.hpp"
#include "audio/open_playback.hpp"

namespace tessaron::app {
namespace {

bool reception_reopens(AudioState& audio) {
    if (audio.selected_input) {
        const audio::AudioDevice device = *audio.selected_input;
        start_reception(audio, device);
    }
    return audio.capture.has_value();
}

// Output streams live for one transmission or tone, so the output counts as back once a stream
// opens on it; this one is dropped unstarted. The failure goes to the status bar.
bool output_reopens(App& app) {
    const AudioState& audio = app.audio_state;
    if (!audio.selected_output) {
        return false;
    }
    auto opened = audio::open_playback(*audio.host, *audio.selected_output);
    if (!opened) {
        app.last_error = error_text(AppError::audio(std::move(opened.error())));
        return false;
    }
    app.last_error.reset();
    return true;
}

}  // namespace

void retry_lost_devices(App& app) {
    AudioState& audio = app.audio_state;
    refresh_audio_devices(audio);
    reselect_lost_devices(audio);
    audio.capture_lost = audio.capture_lost && !reception_reopens(audio);
    audio.output_lost = audio.output_lost && !output_reopens(app);
    if (!audio.capture_lost && !audio.output_lost) {
        dismiss_device_lost(app);
    }
}

void dismiss_device_lost(App& app) {
    app.device_lost.reset();
    AudioState& audio = app.audio_state;
    audio.lost_input.reset();
    audio.lost_output.reset();
    audio.capture_lost = false;
    audio.output_lost = false;
}

}  // namespace tessaron::app
