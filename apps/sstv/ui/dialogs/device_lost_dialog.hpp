// The device-lost dialog: says which audio device stopped and why, whether reception, sending or
// both stopped with it, and offers to reopen what stopped or to dismiss the report.
#pragma once

#include <string>

#include "audio/device_lost.hpp"
#include "shell/i18n/localizer.hpp"
#include "ui/window/window_context.hpp"
#include "view_model/app_action.hpp"

namespace tessaron::app {

struct DeviceLostFlags {
    bool retry_pressed = false;
    bool dismiss_pressed = false;
};

// The body text for the record's kind, with the device's label and, for a backend failure, the
// detail.
std::string device_lost_text(const shell::Localizer& localizer, const audio::DeviceLost& record);

// What stopped with the lost device.
struct StoppedStreams {
    bool reception = false;
    bool sending = false;
};

// Draws the body: title, `body`, a note for each stream that stopped, and the two buttons, Retry
// hovering `detail`. Inside the modal window.
void show_device_lost_dialog(const std::string& body, const shell::Localizer& localizer,
                             const std::string& detail, StoppedStreams stopped, DeviceLostFlags& flags,
                             const WindowContext& window);

// Hands back Retry (RetryLostDevices, which closes the dialog only once everything lost is open
// again; a close request is not consulted in that frame), else Dismiss or a close request
// (DismissDeviceLost). Whether the dialog stays open in the kit.
bool finish_device_lost_dialog(const DeviceLostFlags& flags, bool close_requested, AppActions& actions);

}  // namespace tessaron::app
