#include "app/lost_stream.hpp"

#include "app/app.hpp"
#include "process/log.hpp"

#include <string>
#include <utility>

namespace tessaron::app {

void report_lost_stream(App& app, LostStream stream, audio::DeviceLost lost) {
    AudioState& audio = app.audio_state;
    const bool capture = stream == LostStream::Capture;
    write_log(std::string(capture ? "capture stopped: " : "playback stopped: ") + audio::to_string(lost));
    (capture ? audio.capture_lost : audio.output_lost) = true;
    // Taken before the lists are re-read, which forget an unplugged card; an earlier loss of the
    // same card may have done so already.
    if (audio.selected_input) {
        audio.lost_input = audio.selected_input;
    }
    if (audio.selected_output) {
        audio.lost_output = audio.selected_output;
    }
    refresh_audio_devices(audio);
    if (!capture || !audio.output_lost) {
        app.device_lost = std::move(lost);
    }
}

}  // namespace tessaron::app
