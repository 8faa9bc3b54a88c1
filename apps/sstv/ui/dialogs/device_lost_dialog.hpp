// The device-lost dialog: says which audio device stopped and why, whether reception, sending or
// both stopped with it, and offers to reopen what stopped or to dismiss the report.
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

// Retry re-reads the devices, selects the lost ones again where they are back, starts reception
// on the selected input when capture was lost, and opens (and drops) a stream on the selected
// output when the output was lost; the dialog closes only once everything lost is open again, and
// a close request is not consulted in that frame. Dismiss or a close request empties the record.
// Whether the dialog stays open. UI thread.
bool finish_device_lost_dialog(App& app, const DeviceLostFlags& flags, bool close_requested);

}  // namespace tessaron::app
