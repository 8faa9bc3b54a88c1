// The device-lost dialog: says which capture device stopped and why, and offers to retry
// reception on it or to dismiss the report.
#pragma once

#include <string>

#include "audio/device_lost.hpp"
#include "shell/i18n/localizer.hpp"
#include "ui/window/window_context.hpp"

namespace tessaron::app {

class App;

struct DeviceLostFlags {
    bool retry_pressed = false;
    bool dismiss_pressed = false;
};

// The body text for the record's kind, with the device's label and, for a backend failure, the
// detail.
std::string device_lost_text(const shell::Localizer& localizer, const audio::DeviceLost& record);

// Draws the body: title, `body`, the note that reception stopped, and the two buttons, Retry
// hovering `detail`. Inside the modal window.
void show_device_lost_dialog(const std::string& body, const shell::Localizer& localizer,
                             const std::string& detail, DeviceLostFlags& flags, const WindowContext& window);

// Retry re-reads the devices and starts reception on the still-selected input; the dialog closes
// only once a capture stream is open, and a close request is not consulted in that frame.
// Dismiss or a close request empties the record. Whether the dialog stays open. UI thread.
bool finish_device_lost_dialog(App& app, const DeviceLostFlags& flags, bool close_requested);

}  // namespace tessaron::app
