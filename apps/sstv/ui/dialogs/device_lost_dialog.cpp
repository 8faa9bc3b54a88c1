/*
 * Words the report of a lost audio device, draws it with its two buttons and turns a press into an
 * action. Drawing only raises flags in `DeviceLostFlags`; the finishing function reads them
 * afterwards, so it has to run after the body in the same frame.
 */
#include "ui/dialogs/device_lost_dialog.hpp"

#include <imgui.h>

#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/tooltip.hpp"

namespace tessaron::app {
namespace {

// In points: at a zoom of 1.5 the zero-height spacer below holds the dialog open to 630 pixels.
constexpr float DEVICE_LOST_MIN_WIDTH = 420.0f;

void show_text(const std::string& text) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

}  // namespace

std::string device_lost_text(const shell::Localizer& localizer, const audio::DeviceLost& record) {
    switch (record.kind) {
        case audio::DeviceLostKind::Disconnected:
            return localizer.text_with_args("device-lost-disconnected", {{"device", record.label}});
        case audio::DeviceLostKind::Invalidated:
            return localizer.text_with_args("device-lost-invalidated", {{"device", record.label}});
        case audio::DeviceLostKind::Backend:
            // Leaves the switch for the last return, which also gives a text to a value outside
            // the enumerators.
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
    // The id comes from the part after `###` alone, so the button stays the same item when the
    // translated label changes.
    flags.retry_pressed |=
        ImGui::Button((localizer.text("device-lost-retry") + "###device-lost-retry").c_str());
    note_item("device-lost-retry");
    show_tooltip_on_hover(detail);
    ImGui::SameLine();
    flags.dismiss_pressed |=
        ImGui::Button((localizer.text("device-lost-dismiss") + "###device-lost-dismiss").c_str());
    note_item("device-lost-dismiss");
}

bool finish_device_lost_dialog(const DeviceLostFlags& flags, bool close_requested, AppActions& actions) {
    if (flags.retry_pressed) {
        // The action is only queued here, so the outcome is not known yet; the dialog is no longer
        // stacked once the App's `device_lost` is empty.
        actions.emplace_back(RetryLostDevices{});
        return true;
    }
    if (flags.dismiss_pressed || close_requested) {
        actions.emplace_back(DismissDeviceLost{});
        return false;
    }
    return true;
}

}  // namespace tessaron::app
