#include "ui/dialogs/device_lost_dialog.hpp"

#include <imgui.h>

#include "app/app.hpp"
#include "audio/open_playback.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/tooltip.hpp"

namespace tessaron::app {
namespace {

constexpr float DEVICE_LOST_MIN_WIDTH = 420.0f;

void show_text(const std::string& text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void close_device_lost_dialog(App& app) {
    app.device_lost.reset();
    AudioState& audio = app.audio_state;
    audio.lost_input.reset();
    audio.lost_output.reset();
    audio.capture_lost = false;
    audio.output_lost = false;
}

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

std::string device_lost_text(const shell::Localizer& localizer, const audio::DeviceLost& record) {
    switch (record.kind) {
        case audio::DeviceLostKind::Disconnected:
            return localizer.text_with_args("device-lost-disconnected", {{"device", record.label}});
        case audio::DeviceLostKind::Invalidated:
            return localizer.text_with_args("device-lost-invalidated", {{"device", record.label}});
        case audio::DeviceLostKind::Backend:
            break;
    }
    return localizer.text_with_args("device-lost-backend",
                                    {{"device", record.label}, {"detail", record.detail}});
}

void show_device_lost_dialog(const std::string& body, const shell::Localizer& localizer,
                             const std::string& detail, StoppedStreams stopped, DeviceLostFlags& flags,
                             const WindowContext& window) {
    const float zoom = window.zoom_factor();
    ImGui::Dummy(ImVec2(DEVICE_LOST_MIN_WIDTH * zoom, 0.0f));
    show_text(localizer.text("device-lost-title"));
    ImGui::Dummy(ImVec2(0.0f, 8.0f * zoom));
    show_text(body);
    ImGui::Dummy(ImVec2(0.0f, 8.0f * zoom));
    if (stopped.reception) {
        show_text(localizer.text("device-lost-reception-stopped"));
        note_item("device-lost-reception-stopped");
    }
    if (stopped.sending) {
        show_text(localizer.text("device-lost-sending-stopped"));
        note_item("device-lost-sending-stopped");
    }
    ImGui::Dummy(ImVec2(0.0f, 16.0f * zoom));
    flags.retry_pressed |=
        ImGui::Button((localizer.text("device-lost-retry") + "###device-lost-retry").c_str());
    note_item("device-lost-retry");
    show_tooltip_on_hover(detail);
    ImGui::SameLine();
    flags.dismiss_pressed |=
        ImGui::Button((localizer.text("device-lost-dismiss") + "###device-lost-dismiss").c_str());
    note_item("device-lost-dismiss");
}

bool finish_device_lost_dialog(App& app, const DeviceLostFlags& flags, bool close_requested) {
    AudioState& audio = app.audio_state;
    if (flags.retry_pressed) {
        refresh_audio_devices(audio);
        reselect_lost_devices(audio);
        // What is open again stays open: a second Retry does not restart it.
        audio.capture_lost = audio.capture_lost && !reception_reopens(audio);
        audio.output_lost = audio.output_lost && !output_reopens(app);
        if (!audio.capture_lost && !audio.output_lost) {
            close_device_lost_dialog(app);
            return false;
        }
        return true;
    }
    if (flags.dismiss_pressed || close_requested) {
        close_device_lost_dialog(app);
        return false;
    }
    return true;
}

}  // namespace tessaron::app
