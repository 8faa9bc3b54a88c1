#include "app/transmit_presses.hpp"

#include <cassert>
#include <utility>

#include "app/app.hpp"
#include "app/transmit_controls.hpp"

namespace tessaron::app {

void press_transmit(App& app) {
    if (picture_being_sent(app)) {
        stop_transmission(app);
        return;
    }
    if (auto reason = transmit_blocker(transmit_view(app), app.localizer)) {
        app.last_error = std::move(reason);
        return;
    }
    // The preconditions have just found a frame. Should they ever disagree, the press is refused
    // instead of ending the UI thread.
    assert(app.compose.frame && "transmit availability requires a prepared frame");
    if (!app.compose.frame) {
        app.last_error = app.localizer.text("error-no-transmit-frame");
        return;
    }
    start_transmission(app);
}

void press_tone(App& app) {
    if (tone_running(app)) {
        stop_transmission(app);
        return;
    }
    start_tone(app);
}

}  // namespace tessaron::app
